/*
 * Writes and opens packages laid out as a 48-byte head, metadata, an 8-byte payload length, the
 * payload and a 64-byte signature. One writer builds the package in memory, the other in a new
 * file, and both take their header, encryption and signature from the same helpers. Encryption
 * comes before signing, so the signature covers the header, the ciphertext and its tag. Opening
 * goes the other way: framing, then signature, then decryption. The header is also the
 * encryption's associated data, so its bytes must be final before the payload is encrypted.
 */
#include "zub/export_security/sealed_package.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "sealed_layout.hpp"
#include "zub/resource/game_pack.hpp"

namespace zub::export_security {

namespace {

// Low byte first, whatever the machine's byte order, as get_le reads it back: version 1 becomes
// the bytes 1, 0.
void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The caller must have checked that at + width lies inside b, since the indexing here isn't
// checked. Each byte is widened to 64 bits before its shift, because shifting an int by up to 56
// would be undefined.
std::uint64_t get_le(std::span<const std::uint8_t> b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

// Changes A to Z only and doesn't depend on the locale, so a word parses alike on each machine.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// For failures told by their kind alone; those that carry a version or modes build their SealError
// in place.
std::unexpected<SealError> seal_failure(SealError::Kind kind) { return std::unexpected(SealError{kind}); }

}  // namespace

std::string_view protection_name(ProtectionLevel level) {
  switch (level) {
    case ProtectionLevel::Signed: return "signed";
    case ProtectionLevel::Encrypted: return "encrypted";
    default: return "standard";
  }
}

// Blanks are dropped at the ends only and case is ignored: " Signed+Encrypted\n" gives Encrypted,
// while "signed + encrypted" keeps its inner spaces and gives nothing. Unknown text gives nothing
// rather than a default level, so the caller has to decide.
std::optional<ProtectionLevel> parse_trust_mode(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string word(text);
  for (char& c : word) c = ascii_lower(c);
  if (word == "standard" || word == "none" || word == "plain") return ProtectionLevel::Standard;
  if (word == "signed") return ProtectionLevel::Signed;
  if (word == "encrypted" || word == "signed+encrypted" || word == "signed-encrypted") return ProtectionLevel::Encrypted;
  return std::nullopt;
}

// The text is one field to a line, so a newline in the title would start a field of its own. Each
// is replaced by a single space, which keeps the length unchanged. Equal options must give equal
// text, because sealed_pack_into counts its size before the package is written.
std::string package_metadata(std::string_view title, std::string_view platform, std::string_view build_id) {
  std::string t(title);
  for (char& c : t)
    if (c == '\n') c = ' ';
  return "title=" + t + "\nplatform=" + std::string(platform) + "\nzub=0.1.5\nbuild=" + std::string(build_id) + "\n";
}

namespace {

constexpr std::size_t aead_tag_bytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Everything before the payload: magic, version, level, publisher key id, nonce,
// metadata and the payload's length (the encryption's associated data). Fails on a
// package its player would refuse.
Result<Bytes> seal_header(ProtectionLevel level, const PublisherKey& key, const std::array<std::uint8_t, 24>& nonce,
                          std::span<const std::uint8_t> metadata, std::uint64_t pack_size,
                          const resource::SizeLimit& limit = sealed_package_limit) {
  const bool encrypted = level == ProtectionLevel::Encrypted;
  // The metadata's length has a four-byte field, so a larger size would be cut short by the cast
  // below.
  if (metadata.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(resource::size_refusal("the package metadata", metadata.size(), resource::SizeOf::to_be_written,
                                                  {std::numeric_limits<std::uint32_t>::max(), "of a sealed package's metadata"}));
  // The stored payload length includes the tag: a 1000-byte pack gives 1000 when signed and 1016
  // when encrypted.
  const std::uint64_t payload = pack_size + (encrypted ? aead_tag_bytes : 0);
  const std::uint64_t sealed_size = seal_fixed_size + std::uint64_t{metadata.size()} + payload;
  if (sealed_size > limit.bytes)
    return std::unexpected(
        resource::size_refusal(sealed_package_name, sealed_size, resource::SizeOf::to_be_written, limit));
  Bytes out;
  out.insert(out.end(), seal_magic.begin(), seal_magic.end());
  put_u16(out, 1);
  out.push_back(static_cast<std::uint8_t>(level));
  // A zero byte that puts the publisher's id at offset 12, where sealed_layout compares it. The
  // opening doesn't look at this byte, but the signature covers it.
  out.push_back(0);
  KeyIdBytes id = publisher_key_id_bytes(key.public_key());
  out.insert(out.end(), id.begin(), id.end());
  // Lands at offset 20, seal_nonce_at, from where decryption takes it. The metadata's length then
  // follows at 44.
  out.insert(out.end(), nonce.begin(), nonce.end());
  put_u32(out, static_cast<std::uint32_t>(metadata.size()));
  out.insert(out.end(), metadata.begin(), metadata.end());
  // Must stay the last field: seal_into_file overwrites the header's final eight bytes once the
  // pack's length is known.
  put_u64(out, payload);
  return out;
}

// A signed package carries 24 zero bytes here, so the later fields keep the same offsets at both
// levels. An encrypted one needs fresh random bytes, and a failure to get them ends the sealing.
Result<std::array<std::uint8_t, 24>> fresh_nonce(bool encrypted) {
  std::array<std::uint8_t, 24> nonce{};
  if (encrypted)
    if (auto r = secure_random(nonce.data(), nonce.size()); !r) return std::unexpected(r.error());
  return nonce;
}

// Encrypts package[header, header + pack) where it lies, its tag after it; the
// header is the associated data.
Result<void> encrypt_in_place(std::uint8_t* package, std::size_t header, std::uint64_t pack, const ContentKey& key,
                              const std::array<std::uint8_t, 24>& nonce) {
  // A working copy of the key, wiped below before the result is looked at, so a failed encryption
  // clears it too.
  ContentKey k = key;
  unsigned long long written = 0;
  // Input and output start at the same address, which libsodium allows. The output is longer than
  // the input by the tag, so the caller must already have made room for 16 bytes after the pack.
  int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(package + header, &written, package + header, pack, package,
                                                      header, nullptr, nonce.data(), k.data());
  sodium_memzero(k.data(), k.size());
  if (rc != 0 || written != pack + aead_tag_bytes) return fail("encryption failed");
  return {};
}

// The signature over package[0, size); the signing key is expanded from the seed for
// this one signature and wiped after it.
std::array<std::uint8_t, crypto_sign_BYTES> signature_of(const std::uint8_t* package, std::size_t size,
                                                         const PublisherKey& key) {
  // The public half is filled because the call requires it, and isn't used afterwards. Only the
  // secret half is wiped.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, key.seed().data());
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, package, size, sk);
  sodium_memzero(sk, sizeof sk);
  return signature;
}

}  // namespace

// The whole package in memory, at Signed or Encrypted level only. The content key is needed for
// Encrypted and ignored for Signed. The pack is copied into the result, so the caller's bytes stay
// as they were.
Result<Bytes> seal_export(std::span<const std::uint8_t> pack, const PublisherKey& key, ProtectionLevel level,
                          const std::optional<ContentKey>& content_key, std::span<const std::uint8_t> metadata) {
  if (level == ProtectionLevel::Standard) return fail("Standard exports aren't sealed");
  if (auto r = init_crypto(); !r) return std::unexpected(r.error());
  const bool encrypted = level == ProtectionLevel::Encrypted;
  if (encrypted && !content_key) return fail("encrypted exports need a content key");
  auto nonce = fresh_nonce(encrypted);
  if (!nonce) return std::unexpected(nonce.error());
  auto header = seal_header(level, key, *nonce, metadata, pack.size());
  if (!header) return std::unexpected(header.error());

  Bytes out = std::move(*header);
  const std::size_t payload_at = out.size();
  // Reserved for the final size at once, so that adding the payload, tag and signature doesn't
  // move the buffer. A signed package leaves the tag's 16 bytes unused.
  out.reserve(payload_at + pack.size() + aead_tag_bytes + crypto_sign_BYTES);
  out.insert(out.end(), pack.begin(), pack.end());
  if (encrypted) {
    // Room for the tag must exist before the encryption writes it. The pointer is taken after this
    // resize, since a resize may move the buffer.
    out.resize(out.size() + aead_tag_bytes);
    if (auto r = encrypt_in_place(out.data(), payload_at, pack.size(), *content_key, *nonce); !r)
      return std::unexpected(r.error());
  }
  // Signed after encryption, so an opener can refuse a changed package before it decrypts
  // anything.
  auto signature = signature_of(out.data(), out.size(), key);
  out.insert(out.end(), signature.begin(), signature.end());
  return out;
}

resource::PackInto sealed_pack_into(const SealOptions& options) {
  // The player opens no larger package, so one that would pass it is refused before the
  // files are read.
  const std::size_t metadata = package_metadata(options.title, options.platform, options.build_id).size();
  // The second value is what the package adds around the pack. With 40 bytes of metadata it is
  // seal_fixed_size + 40 when signed and 16 more when encrypted, matching the sum seal_header
  // checks.
  return {std::string(sealed_package_name),
          seal_fixed_size + metadata + (options.level == ProtectionLevel::Encrypted ? aead_tag_bytes : 0),
          options.package_limit};
}

namespace {

// An empty optional is a success here and means that the level needs no key; a failure to draw
// random bytes is an error instead.
Result<std::optional<ContentKey>> fresh_content_key(ProtectionLevel level) {
  if (level != ProtectionLevel::Encrypted) return std::optional<ContentKey>{};
  ContentKey k{};
  if (auto r = secure_random(k.data(), k.size()); !r) return std::unexpected(r.error());
  return std::optional<ContentKey>{k};
}

// A view, not a copy: the text must outlive the span, which is why the callers hold the metadata
// in a local string.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads errno, so it has to be called right after the failing system call, before another call can
// change it.
Error system_failure(std::string_view what) { return Error(fmt::format("{}: {}", what, std::strerror(errno))); }

// One write may take only part of the bytes, so the rest is offered again: if 3000 of 8000 are
// written, the next call gets the last 5000. An interrupted call is repeated. After an error the
// file may hold part of the data.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_failure("writing"));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// The package written straight into the open file: the pack streamed after the
// header, then encrypted and signed where it lies, through a mapping of the file.
Result<void> seal_into_file(int fd, const SealOptions& options, const resource::PackPlan& plan,
                            const PublisherKey& key, const std::optional<ContentKey>& content_key) {
  const bool encrypted = options.level == ProtectionLevel::Encrypted;
  const std::string metadata = package_metadata(options.title, options.platform, options.build_id);
  // Drawn once and used for both headers and the encryption. A second nonce would leave the file's
  // header disagreeing with its ciphertext.
  auto nonce = fresh_nonce(encrypted);
  if (!nonce) return std::unexpected(nonce.error());
  // The pack's length is known once it is written; it stands in the header's last field.
  auto header = seal_header(options.level, key, *nonce, bytes_of(metadata), 0, options.package_limit);
  if (!header) return std::unexpected(header.error());
  // Depends on the metadata's length but not on the pack's, so the header built with length 0
  // already puts the payload in its final place.
  const std::size_t payload_at = header->size();
  if (auto w = write_all(fd, *header); !w) return w;
  auto pack = resource::stream_planned_game_pack(plan, [&](std::span<const std::uint8_t> piece) { return write_all(fd, piece); });
  if (!pack) return std::unexpected(pack.error());
  // Built again with the real length, which also repeats the size limit check against what was
  // actually written. The same level, key, nonce and metadata go in, so only the last eight bytes
  // can differ.
  header = seal_header(options.level, key, *nonce, bytes_of(metadata), *pack, options.package_limit);
  if (!header) return std::unexpected(header.error());
  // pwrite leaves the file's position alone. This must come before encryption and signing, which
  // both cover the length field.
  if (::pwrite(fd, header->data() + payload_at - 8, 8, static_cast<off_t>(payload_at - 8)) != 8)
    return std::unexpected(system_failure("writing"));

  // Everything the signature covers, without the signature itself: a header of 96 bytes and a pack
  // of 1000 give 1096 signed or 1112 encrypted.
  const std::size_t signed_size = payload_at + static_cast<std::size_t>(*pack) + (encrypted ? aead_tag_bytes : 0);
  // Lengthens an encrypted file by the tag's 16 bytes. A mapping can't grow its file, and the
  // encryption needs those bytes to be there.
  if (::ftruncate(fd, static_cast<off_t>(signed_size)) != 0) return std::unexpected(system_failure("writing"));
  // Shared, so that the ciphertext written through the mapping reaches the file; a private mapping
  // would leave the plain pack on disk.
  void* at = ::mmap(nullptr, signed_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return std::unexpected(system_failure("mapping the package"));
  auto* package = static_cast<std::uint8_t*>(at);
  ::madvise(at, signed_size, MADV_SEQUENTIAL);
  Result<void> sealed;
  // The key is present whenever the level is Encrypted, because fresh_content_key filled it for
  // the same options.
  if (encrypted) sealed = encrypt_in_place(package, payload_at, *pack, *content_key, *nonce);
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  if (sealed) signature = signature_of(package, signed_size, key);
  // Unmapped on success and failure alike, before either result is returned. An encryption error
  // is reported ahead of an unmapping error.
  const bool unmapped = ::munmap(at, signed_size) == 0;
  if (!sealed) return sealed;
  if (!unmapped) return std::unexpected(system_failure("writing"));
  // After the tag, which the encryption wrote through the mapping.
  if (::lseek(fd, static_cast<off_t>(signed_size), SEEK_SET) < 0) return std::unexpected(system_failure("writing"));
  if (auto w = write_all(fd, signature); !w) return w;
  // Waits until the data has been handed to the storage device, so a late write error fails the
  // export instead of passing unnoticed.
  if (::fsync(fd) != 0) return std::unexpected(system_failure("writing"));
  return {};
}

}  // namespace

// The in-memory counterpart of write_sealed_package_file: the pack is built first and then copied
// into the package, so both are held at once. A Standard level is refused by seal_export, after
// the pack has been read.
Result<SealedPackage> write_sealed_package(const SealOptions& options, std::span<const std::filesystem::path> excluded,
                                           const PublisherKey& key) {
  const std::string metadata = package_metadata(options.title, options.platform, options.build_id);
  auto pack = resource::write_game_pack(options.project_folder, excluded, sealed_pack_into(options));
  if (!pack) return std::unexpected(pack.error());
  auto content_key = fresh_content_key(options.level);
  if (!content_key) return std::unexpected(content_key.error());
  SealedPackage sealed;
  sealed.content_key = *content_key;
  // The result now holds its own copy, so the local one is wiped. On failure the result's copy is
  // wiped as well, since no package exists for it to open.
  if (content_key->has_value()) sodium_memzero((*content_key)->data(), (*content_key)->size());
  auto bytes = seal_export(*pack, key, options.level, sealed.content_key, bytes_of(metadata));
  if (!bytes) {
    if (sealed.content_key) sodium_memzero(sealed.content_key->data(), sealed.content_key->size());
    return std::unexpected(bytes.error());
  }
  sealed.bytes = std::move(*bytes);
  return sealed;
}

Result<std::optional<ContentKey>> write_sealed_package_file(const SealOptions& options,
                                                            std::span<const std::filesystem::path> excluded,
                                                            const PublisherKey& key,
                                                            const std::filesystem::path& file) {
  // Refused before planning, so that a level which can't be sealed costs no walk through the
  // project.
  if (options.level == ProtectionLevel::Standard) return fail("Standard exports aren't sealed");
  auto plan = resource::plan_game_pack(options.project_folder, excluded, sealed_pack_into(options));
  if (!plan) return std::unexpected(plan.error());
  return write_planned_sealed_package_file(options, *plan, key, file);
}

// Gives back the content key, or an empty optional for a signed package. The key isn't stored in
// the package, so an encrypted one can't be opened if the caller loses it. The level is checked
// here too, because callers may come with a plan of their own.
Result<std::optional<ContentKey>> write_planned_sealed_package_file(const SealOptions& options,
                                                                    const resource::PackPlan& pack,
                                                                    const PublisherKey& key,
                                                                    const std::filesystem::path& file) {
  if (options.level == ProtectionLevel::Standard) return fail("Standard exports aren't sealed");
  if (auto r = init_crypto(); !r) return std::unexpected(r.error());
  // Drawn before the file is created, so a failure here leaves nothing to remove.
  auto content_key = fresh_content_key(options.level);
  if (!content_key) return std::unexpected(content_key.error());
  // A new file of our own: never one that was there, never through a link.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(system_failure("writing " + file.string()));
  auto sealed = seal_into_file(fd, options, pack, key, *content_key);
  ::close(fd);
  // A half-written package is removed. Deleting by name is right here because the exclusive open
  // proved that this call created the file. An error from the removal is dropped, so the caller
  // gets the reason the sealing failed.
  if (!sealed) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (content_key->has_value()) sodium_memzero((*content_key)->data(), (*content_key)->size());
    return std::unexpected(sealed.error());
  }
  return content_key;
}

// Takes the raw level byte, for messages: a package of level 1 opened where 2 is required reads
// "is Signed but this game requires Signed + Encrypted".
std::string_view seal_mode_name(std::uint8_t mode) {
  switch (mode) {
    case 1: return "Signed";
    case 2: return "Signed + Encrypted";
    default: return "Standard";
  }
}

std::string SealError::message() const {
  switch (kind) {
    case Kind::Missing: return "the game data (game.zubseal) is missing";
    case Kind::NotSealed: return "the game data isn't a signed Zub pack";
    case Kind::UnsupportedVersion:
      return fmt::format("the game data uses protection version {}, which this player doesn't know", version);
    case Kind::WrongMode:
      return fmt::format("the game data is {} but this game requires {}", seal_mode_name(found),
                         seal_mode_name(expected));
    case Kind::WrongPublisher: return "the game data was signed by a different publisher";
    case Kind::BadSignature: return "the game data's signature is invalid (the files were changed)";
    case Kind::Damaged: return "the game data is damaged";
    case Kind::CannotDecrypt: return "the game data can't be decrypted";
  }
  // Reached only when kind holds a value that none of the cases names.
  return "the game data is damaged";
}

std::expected<SealedLayout, SealError> sealed_layout(std::span<const std::uint8_t> head, std::uint64_t n,
                                                    const std::function<std::optional<std::uint64_t>(std::uint64_t)>& length_at,
                                                    const PublicKey& public_key, std::uint8_t mode) {
  using K = SealError::Kind;
  // The magic is tested before the minimum size, so a short foreign file is reported as not
  // sealed, and only one that begins like a package as damaged.
  if (n < 8 || head.size() < 8 || std::memcmp(head.data(), seal_magic.data(), 8) != 0) return seal_failure(K::NotSealed);
  if (n < seal_fixed_size || head.size() < seal_head_bytes) return seal_failure(K::Damaged);
  auto version = static_cast<std::uint16_t>(get_le(head, 8, 2));
  // Checked before the later fields are read, as their meaning is known for version 1 only.
  if (version != 1) return std::unexpected(SealError{K::UnsupportedVersion, version});

  std::uint8_t found = head[10];
  if (found == 0 || found > 2) return seal_failure(K::Damaged);
  std::uint64_t m = get_le(head, 44, 4);
  // m comes from four bytes, so these sums can't wrap in 64 bits. Passing them means that the
  // eight-byte length field ends inside the package, which length_at relies on.
  if (48 + m > n || 56 + m > n) return seal_failure(K::Damaged);
  auto p = length_at(48 + m);
  if (!p) return seal_failure(K::Damaged);
  // With 40 bytes of metadata the length field is at 88 and the payload at 96. A stored length of
  // 1000 ends the payload at 1096, so the package must be exactly 1160 bytes with its signature.
  std::uint64_t payload_end = 56 + m + *p;
  if (payload_end < *p) return seal_failure(K::Damaged);  // overflow
  std::uint64_t total = payload_end + 64;
  // Equality, not a lower bound: bytes after the signature would be covered by nothing, so they
  // are refused too.
  if (total < payload_end || total != n) return seal_failure(K::Damaged);

  // Compared after the framing, so a broken package is reported as damaged even when its level is
  // also wrong.
  if (found != mode) return std::unexpected(SealError{K::WrongMode, 0, mode, found});
  KeyIdBytes id = publisher_key_id_bytes(public_key);
  // The id in the header is only a claim, compared early to give a clearer message than a bad
  // signature would. The signature check still has to follow.
  if (std::memcmp(head.data() + 12, id.data(), id.size()) != 0) return seal_failure(K::WrongPublisher);
  // Negative means failure; 1 means libsodium was set up already, which is fine. It comes before
  // the point check and before the callers' signature checks.
  if (sodium_init() < 0) return seal_failure(K::BadSignature);
  if (crypto_core_ed25519_is_valid_point(public_key.data()) != 1) return seal_failure(K::WrongPublisher);
  return SealedLayout{found, 56 + m, *p};
}

namespace {

// The package's framing, mode, publisher and signature, checked against the slot.
std::expected<SealedLayout, SealError> check_sealed_game(std::span<const std::uint8_t> package,
                                                         const PublicKey& public_key, std::uint8_t mode) {
  using K = SealError::Kind;
  // Passes fewer than 48 bytes when the package is shorter, and sealed_layout then refuses it
  // before reading the missing fields.
  auto at = sealed_layout(package.first(std::min(package.size(), seal_head_bytes)), package.size(),
                          [&](std::uint64_t field) { return std::optional(get_le(package, field, 8)); }, public_key,
                          mode);
  if (!at) return at;
  // Can't wrap: sealed_layout has shown that this sum plus 64 equals the package's size.
  const std::uint64_t payload_end = at->payload_at + at->payload_size;
  // libsodium's verification is the strict one: non-canonical S, small-order R or key fail.
  if (crypto_sign_verify_detached(package.data() + payload_end, package.data(), payload_end, public_key.data()) != 0)
    return seal_failure(K::BadSignature);
  // A payload of 15 bytes can't hold the 16-byte tag. Refusing it here keeps open_sealed_game's
  // subtraction from wrapping to a huge size.
  if (at->mode == 2 && at->payload_size < crypto_aead_xchacha20poly1305_ietf_ABYTES) return seal_failure(K::CannotDecrypt);
  return at;
}

// Decrypts the payload into `plain` and gives its length.
std::expected<std::size_t, SealError> decrypt_payload(std::span<const std::uint8_t> package, const SealedLayout& at,
                                                      const std::optional<ContentKey>& content_key,
                                                      std::uint8_t* plain) {
  // The caller provides room for the payload's size less the tag. A missing key and a failed tag
  // give the same error.
  if (!content_key) return seal_failure(SealError::Kind::CannotDecrypt);
  ContentKey k = *content_key;
  unsigned long long plain_len = 0;
  // The associated data is everything before the payload, as in encrypt_in_place. A change to the
  // header or the ciphertext makes the tag fail, and so does a wrong key.
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(plain, &plain_len, nullptr, package.data() + at.payload_at,
                                                      at.payload_size, package.data(), at.payload_at,
                                                      package.data() + seal_nonce_at, k.data());
  sodium_memzero(k.data(), k.size());
  if (rc != 0) return seal_failure(SealError::Kind::CannotDecrypt);
  return static_cast<std::size_t>(plain_len);
}

}  // namespace

std::expected<Bytes, SealError> open_sealed_game(std::span<const std::uint8_t> package, const PublicKey& public_key,
                                                 std::uint8_t mode, const std::optional<ContentKey>& content_key) {
  auto at = check_sealed_game(package, public_key, mode);
  if (!at) return std::unexpected(at.error());
  const std::uint8_t* payload = package.data() + at->payload_at;
  // Level 1 is stored plain, so the payload is copied out and a content key, if given, is ignored.
  if (at->mode == 1) return Bytes(payload, payload + at->payload_size);
  // At least 16 bytes are known to be there. A payload of exactly 16 is an empty pack and gives an
  // empty result.
  Bytes plain(at->payload_size - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  auto length = decrypt_payload(package, *at, content_key, plain.data());
  if (!length) return std::unexpected(length.error());
  plain.resize(*length);
  return plain;
}

}  // namespace zub::export_security
