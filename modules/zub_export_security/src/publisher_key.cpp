/*
 * Turns a 32-byte seed into an Ed25519 key pair and moves it to and from a small text file. New
 * and loaded keys both pass through from_seed, so the public half can't disagree with the seed.
 * Saving goes from the key to its text, then to a new file; loading runs back through a
 * size-limited read, a UTF-8 check, line picking and Base64 decoding. The code that calls
 * libsodium for keys first goes through init_crypto. Buffers that held the seed are overwritten
 * once used, on the refusal paths after decoding too.
 */
#include "zub/export_security/publisher_key.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zub/platform/file_read.hpp"
#include "zub/platform/platform.hpp"

namespace zub::export_security {
namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& p) { return p.string(); }

Error system_error(int code) { return Error(std::error_code(code, std::generic_category()).message()); }

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims ASCII white space and the Unicode spaces that UTF-8 text can carry around a key line.
std::string_view trim(std::string_view s) {
  // Gives the byte length of the Unicode space starting at `i`, or 0 when there is none, so
  // callers can use the result both as a test and as the amount to cut.
  auto unicode_space_at = [](std::string_view t, std::size_t i) -> std::size_t {
    // U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[i + k]); };
    // Bytes left from `i`; the length tests below come before any b(k), which keeps the reads
    // inside `t`.
    std::size_t n = t.size() - i;
    if (n >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (n >= 3 && b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (n >= 3 && b(0) == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
      return 3;
    if (n >= 3 && b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
    if (n >= 3 && b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
  };
  while (!s.empty()) {
    if (is_space(static_cast<unsigned char>(s.front()))) { s.remove_prefix(1); continue; }
    std::size_t n = unicode_space_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    if (is_space(static_cast<unsigned char>(s.back()))) { s.remove_suffix(1); continue; }
    bool cut = false;
    // The end of a character can't be found by its first byte here, so both possible lengths are
    // tried. For a trailing U+2003 (E2 80 83), n = 2 looks at 80 83 and finds nothing, then n = 3
    // matches and cuts all three bytes.
    for (std::size_t n : {2u, 3u}) {
      if (s.size() >= n && unicode_space_at(s, s.size() - n) == n) {
        s.remove_suffix(n);
        cut = true;
        break;
      }
    }
    if (!cut) break;
  }
  return s;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx
    // is 3, 11110xxx is 4. A stray continuation byte such as 0x80 gives 0 and is refused.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The mask keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F, five bits, for a two-byte
    // sequence.
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF and surrogates. C0 80, for example, has a valid
    // shape but decodes to 0, which is below 0x80 and belongs in one byte.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal can interrupt the call before anything is written; that is retried, and a short
    // write simply continues with the remaining bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates `path` holding `bytes`, readable by the owner only, and never replaces a
// file that exists. The text goes to a private temporary file first and is then
// hard-linked into place, so the key file appears whole or not at all and an
// existing file keeps its bytes.
Result<void> write_new_secret_file(const fs::path& path, std::string_view bytes) {
  const std::string context = "creating " + path_text(path);
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The temporary file sits in the target's own folder because a hard link can't cross file
  // systems.
  std::string temp = (folder / ".publisher-key-XXXXXX").string();
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return std::unexpected(system_error(errno).context(context));
  auto discard = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(system_error(code));
  };
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return discard(errno);
  if (!write_all(fd, bytes)) return discard(errno ? errno : EIO);
  // The bytes are flushed before the link gives them their final name, so that name isn't given to
  // data whose write has already failed.
  if (::fsync(fd) != 0) return discard(errno);
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return std::unexpected(system_error(code));
  }
  // link() fails with EEXIST when the name is taken, where rename() would replace the file. On
  // success the temporary name is dropped and the key file keeps the same contents under its own
  // name.
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return {};
  }
  // errno is saved first, since unlink may overwrite it.
  int code = errno;
  ::unlink(temp.c_str());
  // Errors other than lack of hard-link support end here, EEXIST among them. In the fallback,
  // O_EXCL keeps the rule that an existing file is not replaced.
  if (code != EPERM && code != EOPNOTSUPP && code != ENOSYS) return std::unexpected(system_error(code).context(context));
  // Folders without hard links (some removable and network drives): create-new in place.
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return std::unexpected(system_error(errno).context(context));
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  code = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(path.c_str());  // our own half-written file
    return std::unexpected(system_error(code ? code : EIO));
  }
  return {};
}

}  // namespace

Result<void> init_crypto() {
  // sodium_init returns 0 the first time and 1 when already started, so repeated calls are
  // harmless and a negative result alone is a failure.
  if (sodium_init() < 0) return fail("no secure randomness: the cryptography library could not start");
  return {};
}

Result<void> secure_random(std::uint8_t* out, std::size_t n) {
  if (auto r = init_crypto(); !r) return r;
  randombytes_buf(out, n);
  return {};
}

Result<PublisherKey> PublisherKey::from_seed(const std::array<std::uint8_t, 32>& seed) {
  if (auto r = init_crypto(); !r) return std::unexpected(r.error());
  PublisherKey key;
  key.seed_ = seed;
  // libsodium's secret key form contains the seed itself, so this scratch copy has to be wiped as
  // well.
  unsigned char expanded[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(key.public_.data(), expanded, seed.data());
  sodium_memzero(expanded, sizeof expanded);
  return key;
}

// Declaring the copy operations and destructor leaves the class without implicit moves: a
// std::move copies the seed, and the source still wipes its own when destroyed.
PublisherKey::PublisherKey(const PublisherKey& o) : seed_(o.seed_), public_(o.public_) {}
PublisherKey& PublisherKey::operator=(const PublisherKey& o) {
  seed_ = o.seed_;
  public_ = o.public_;
  return *this;
}
// sodium_memzero is used because a plain memset just before the object's end could be optimised
// away.
PublisherKey::~PublisherKey() { sodium_memzero(seed_.data(), seed_.size()); }

Result<PublisherKey> generate_publisher_key() {
  std::array<std::uint8_t, 32> seed{};
  if (auto r = secure_random(seed.data(), seed.size()); !r) return std::unexpected(r.error());
  auto key = PublisherKey::from_seed(seed);
  sodium_memzero(seed.data(), seed.size());
  return key;
}

KeyIdBytes publisher_key_id_bytes(const PublicKey& key) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, key.data(), key.size());
  KeyIdBytes id{};
  std::memcpy(id.data(), digest, id.size());
  return id;
}

std::string publisher_key_id(const PublicKey& key) {
  KeyIdBytes id = publisher_key_id_bytes(key);
  return fmt::format("{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}", id[0], id[1], id[2], id[3], id[4], id[5],
                     id[6], id[7]);
}

std::string publisher_key_file_text(const PublisherKey& key) {
  // 44 Base64 characters for 32 bytes, plus the terminating zero that the append below relies on.
  char b64[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, key.seed().data(), key.seed().size(), sodium_base64_VARIANT_ORIGINAL);
  // Room for the whole text up front: a buffer that grew would be freed holding the seed.
  std::string text;
  // The finished text is 156 bytes, well within this. Lengthening the fixed lines must keep the
  // total under the reserve. The returned string holds the seed, so the caller has to wipe it.
  text.reserve(256);
  text += "zub-publisher-key-v1\n# Zub publisher signing key. Keep it private and backed up.\n# public: ";
  text += publisher_key_id(key.public_key());
  text += "\n";
  text += b64;
  text += "\n";
  sodium_memzero(b64, sizeof b64);
  return text;
}

Result<void> save_publisher_key(const PublisherKey& key, const fs::path& path) {
  if (path.has_parent_path()) {
    // Every folder made here is the owner's alone, whatever the umask lets through:
    // the keys folder holds nothing but secrets.
    std::vector<fs::path> missing;
    std::error_code ec;
    // Collects missing folders from the deepest upwards, and the loop below creates them in
    // reverse, parents first. For a/b/publisher.key with nothing there, it gathers a/b, then a.
    // symlink_status doesn't follow links, so a dangling link counts as present and is left for
    // the directory check to refuse.
    for (fs::path p = path.parent_path(); !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
      missing.push_back(p);
      // The root is its own parent; without this the walk would not end there.
      if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(Error(std::error_code(errno, std::generic_category()).message()));
      ::chmod(it->c_str(), 0700);
    }
    if (!fs::is_directory(path.parent_path(), ec))
      return std::unexpected(Error(std::make_error_code(std::errc::not_a_directory).message()));
  }
  std::string text = publisher_key_file_text(key);
  auto written = write_new_secret_file(path, text);
  // Wiped before the result is looked at, so a failed write leaves no seed text behind either.
  sodium_memzero(text.data(), text.size());
  if (!written) return std::unexpected(written.error());
  return {};
}

std::optional<std::string_view> next_key_line(std::string_view& rest) {
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // A last line without a line feed is still returned, and `rest` becomes empty so the next call
    // gives nothing. The returned view points into the caller's text and must not outlive it.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    return line;
  }
  return std::nullopt;
}

Result<PublisherKey> read_publisher_key(std::string_view text) {
  std::string_view rest = text;
  auto tag = next_key_line(rest);
  if (!tag || *tag != "zub-publisher-key-v1") return fail("not a Zub publisher key file");
  auto line = next_key_line(rest);
  if (!line) return fail("the key file is empty");
  if (auto r = init_crypto(); !r) return std::unexpected(r.error());
  // One byte larger than a seed, so that 33 encoded bytes, also 44 characters long, decode fully
  // and are refused by the length check below.
  std::array<std::uint8_t, 33> decoded{};
  std::size_t len = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(decoded.data(), decoded.size(), line->data(), line->size(), nullptr, &len, &end,
                             sodium_base64_VARIANT_ORIGINAL);
  // Given an end pointer, the decoder stops at the first foreign character without failing, so
  // trailing junk shows up as `end` falling short of the line's end.
  if (rc != 0 || end != line->data() + line->size()) {
    sodium_memzero(decoded.data(), decoded.size());
    return std::unexpected(Error("the key file is damaged", Error("invalid Base64 text")));
  }
  if (len != 32) {
    sodium_memzero(decoded.data(), decoded.size());
    return fail("the key file is damaged");
  }
  std::array<std::uint8_t, 32> seed{};
  std::memcpy(seed.data(), decoded.data(), 32);
  sodium_memzero(decoded.data(), decoded.size());
  auto key = PublisherKey::from_seed(seed);
  sodium_memzero(seed.data(), seed.size());
  return key;
}

Result<PublisherKey> load_publisher_key_file(const fs::path& path) {
  std::string context = "reading the publisher key " + path_text(path);
  // A key file is one short line of text; a FIFO or a device in its place is not read.
  constexpr std::uint64_t max_key_file_bytes = 64 * 1024;
  auto text = platform::read_regular_text_file(path, max_key_file_bytes);
  if (!text) return std::unexpected(std::move(text.error()).context(context));
  if (!valid_utf8(*text)) {
    sodium_memzero(text->data(), text->size());
    return std::unexpected(Error("stream did not contain valid UTF-8").context(context));
  }
  // The key holds its own copy of the seed, so the file's text can be wiped straight afterwards,
  // whether or not it parsed.
  auto key = read_publisher_key(*text);
  sodium_memzero(text->data(), text->size());
  return key;
}

std::optional<fs::path> publisher_key_path() {
  auto settings = platform::settings_dir();
  // This just builds the path; whether a key file exists there is not checked.
  if (!settings) return std::nullopt;
  return *settings / "keys" / "publisher.key";
}

}  // namespace zub::export_security
