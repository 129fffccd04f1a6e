// The player's opening of a sealed package from its file.
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "sealed_layout.hpp"
#include "zub/export_security/sealed_package.hpp"
#include "zub/export_security/sealed_stream.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::export_security {

namespace {

using resource::RegularFile;

// A file's bytes are checked again a piece at a time when the game reads them: small
// enough that a small file costs about what reading it alone would.
constexpr std::size_t piece_bytes = std::size_t{16} << 10;
// The check reads the package in larger steps, a few of them held at once.
constexpr std::size_t step_bytes = std::size_t{4} << 20;
constexpr std::size_t steps_held = 4;

Error changed_after_check() { return Error("the game data changed after it was checked"); }
Error changed_in_check() { return Error("the game data changed while it was checked"); }

// A keyed mark of each piece of the payload taken while the package is checked, with a
// key drawn afresh for each opening: a piece read again later, when the file may have
// been changed, is known to be the one checked. Poly1305 keeps the check's cost small.
class PieceMarks {
 public:
  explicit PieceMarks(std::uint64_t size) : marks_(static_cast<std::size_t>((size + piece_bytes - 1) / piece_bytes)) {
    randombytes_buf(secret_.data(), secret_.size());
    start();
  }
  ~PieceMarks() {
    sodium_memzero(secret_.data(), secret_.size());
    sodium_memzero(&open_, sizeof open_);
  }
  PieceMarks(const PieceMarks&) = delete;
  PieceMarks& operator=(const PieceMarks&) = delete;

  // The payload's bytes, in order.
  void add(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), piece_bytes - filled_);
      crypto_onetimeauth_poly1305_update(&open_, bytes.data(), n);
      filled_ += n;
      bytes = bytes.subspan(n);
      if (filled_ == piece_bytes) finish();
    }
  }
  // After the last bytes: the last piece, when it is short.
  void end() {
    if (filled_ > 0) finish();
  }

  bool matches(std::uint64_t index, std::span<const std::uint8_t> piece) const {
    std::uint8_t key[32], mark[16];
    key_of(index, key);
    crypto_onetimeauth_poly1305(mark, piece.data(), piece.size(), key);
    sodium_memzero(key, sizeof key);
    return crypto_verify_16(mark, marks_[static_cast<std::size_t>(index)].data()) == 0;
  }

 private:
  void key_of(std::uint64_t index, std::uint8_t key[32]) const {
    std::uint8_t nonce[12] = {};
    for (int i = 0; i < 8; ++i) nonce[i] = static_cast<std::uint8_t>(index >> (8 * i));
    crypto_stream_chacha20_ietf(key, 32, nonce, secret_.data());
  }
  void start() {
    std::uint8_t key[32];
    key_of(next_, key);
    crypto_onetimeauth_poly1305_init(&open_, key);
    sodium_memzero(key, sizeof key);
    filled_ = 0;
  }
  void finish() {
    if (next_ < marks_.size()) crypto_onetimeauth_poly1305_final(&open_, marks_[next_].data());
    ++next_;
    start();
  }

  std::array<std::uint8_t, 32> secret_{};
  std::vector<std::array<std::uint8_t, 16>> marks_;
  crypto_onetimeauth_poly1305_state open_{};
  std::size_t next_ = 0, filled_ = 0;
};

// The game pack of a checked package, read from its file as the game asks for it.
class SealedSource final : public resource::PackSource {
 public:
  SealedSource(RegularFile file, std::uint64_t payload_at, std::uint64_t size, std::unique_ptr<PayloadCipher> cipher)
      : file_(std::move(file)), payload_at_(payload_at), size_(size), cipher_(std::move(cipher)), marks_(size) {}

  std::uint64_t size() const override { return size_; }

  Result<void> read(std::uint64_t at, std::span<std::uint8_t> out) const override {
    if (at > size_ || out.size() > size_ - at) return fail("reading past the end of the game data");
    std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[piece_bytes]);
    if (!piece) return fail("not enough memory for {} bytes", piece_bytes);
    const std::uint64_t end = at + out.size();
    for (std::uint64_t pos = at; pos < end;) {
      const std::uint64_t index = pos / piece_bytes, from = index * piece_bytes;
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(piece_bytes, size_ - from));
      auto got = file_.read_at(payload_at_ + from, {piece.get(), length});
      if (!got) return std::unexpected(std::move(got.error()));
      if (*got != length || !marks_.matches(index, {piece.get(), length})) return std::unexpected(changed_after_check());
      const auto skip = static_cast<std::size_t>(pos - from);
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length - skip, end - pos));
      std::uint8_t* dest = out.data() + (pos - at);
      std::memcpy(dest, piece.get() + skip, n);
      if (cipher_) cipher_->decrypt(pos, {dest, n});
      pos += n;
    }
    return {};
  }

  const RegularFile& file() const { return file_; }
  const PayloadCipher* cipher() const { return cipher_.get(); }
  PieceMarks& marks() { return marks_; }

 private:
  RegularFile file_;
  std::uint64_t payload_at_, size_;
  std::unique_ptr<PayloadCipher> cipher_;
  PieceMarks marks_;
};

using Stage = std::function<void(std::uint64_t at, std::span<const std::uint8_t> bytes)>;

// Reads the file's first n bytes here in steps, in order, and hands each step to every
// stage, the stages each on a thread of its own so that they run side by side (all
// here, in turn, when no thread can be made). `seen` looks at each step as it is read.
Result<void> read_through(const RegularFile& file, std::uint64_t n, std::span<const Stage> stages, const Stage& seen) {
  struct Step {
    std::vector<std::uint8_t> bytes;
    std::uint64_t at = 0, number = ~std::uint64_t{0};
    std::size_t size = 0, pending = 0;
  };
  std::vector<Step> steps(steps_held);
  for (Step& s : steps) s.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(step_bytes, std::max<std::uint64_t>(n, 1))));
  const std::uint64_t count = (n + step_bytes - 1) / step_bytes;
  auto read_step = [&](std::uint64_t number, Step& s) -> Result<void> {
    s.at = number * step_bytes;
    s.size = static_cast<std::size_t>(std::min<std::uint64_t>(step_bytes, n - s.at));
    auto got = file.read_at(s.at, {s.bytes.data(), s.size});
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got != s.size) return std::unexpected(changed_in_check());
    seen(s.at, {s.bytes.data(), s.size});
    return {};
  };

  std::mutex lock;
  std::condition_variable moved;
  bool stop = false;
  auto run_stage = [&](const Stage& stage) {
    for (std::uint64_t number = 0; number < count; ++number) {
      Step& s = steps[number % steps_held];
      {
        std::unique_lock held(lock);
        moved.wait(held, [&] { return stop || s.number == number; });
        if (s.number != number) return;
      }
      stage(s.at, {s.bytes.data(), s.size});
      std::lock_guard held(lock);
      if (--s.pending == 0) moved.notify_all();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (const Stage& stage : stages) threads.emplace_back(run_stage, std::cref(stage));
  } catch (const std::system_error&) {
    {
      std::lock_guard held(lock);
      stop = true;
    }
    moved.notify_all();
    for (std::thread& t : threads) t.join();
    for (std::uint64_t number = 0; number < count; ++number) {
      Step& s = steps[0];
      if (auto r = read_step(number, s); !r) return r;
      for (const Stage& stage : stages) stage(s.at, {s.bytes.data(), s.size});
    }
    return {};
  }

  Result<void> result;
  for (std::uint64_t number = 0; number < count && result; ++number) {
    Step& s = steps[number % steps_held];
    {
      std::unique_lock held(lock);
      moved.wait(held, [&] { return s.pending == 0; });
    }
    result = read_step(number, s);
    std::lock_guard held(lock);
    if (result) {
      s.number = number;
      s.pending = stages.size();
    } else {
      stop = true;
    }
    moved.notify_all();
  }
  for (std::thread& t : threads) t.join();
  return result;
}

// The part of [at, at + bytes.size()) that lies in [from, to), as a piece of `bytes`.
std::span<const std::uint8_t> part_in(std::uint64_t at, std::span<const std::uint8_t> bytes, std::uint64_t from,
                                      std::uint64_t to) {
  const std::uint64_t a = std::max(at, from), b = std::min(at + bytes.size(), to);
  if (a >= b) return {};
  return bytes.subspan(static_cast<std::size_t>(a - at), static_cast<std::size_t>(b - a));
}

// Copies the part of a step that lies in [from, from + out.size()) to its place in `out`.
void copy_part(std::uint64_t at, std::span<const std::uint8_t> bytes, std::uint64_t from, std::span<std::uint8_t> out) {
  auto part = part_in(at, bytes, from, from + out.size());
  if (!part.empty()) std::memcpy(out.data() + (std::max(at, from) - from), part.data(), part.size());
}

// A package laid out by its header and ready for the whole check.
struct LaidOut {
  std::filesystem::path package;
  PublicKey public_key{};
  SealedLayout layout{};
  std::shared_ptr<SealedSource> source;
  std::array<std::uint8_t, seal_head_bytes> head{};
  std::array<std::uint8_t, 8> length_field{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::uint64_t payload_end = 0, plain_size = 0;
};

Error reading_error(const std::filesystem::path& package, Error e) { return std::move(e).context("reading " + package.string()); }
Error refusal(const SealError& e) { return Error(e.message()); }

// The header's checks (framing, version, mode, publisher), which read a few bytes.
Result<LaidOut> lay_out(const std::filesystem::path& package, RegularFile file, const PublicKey& public_key,
                        std::uint8_t mode, const std::optional<ContentKey>& content_key) {
  auto reading = [&](Error e) { return std::unexpected(reading_error(package, std::move(e))); };
  LaidOut out;
  out.package = package;
  out.public_key = public_key;
  const std::uint64_t n = file.size();
  auto got = file.read_at(0, out.head);
  if (!got) return reading(std::move(got.error()));
  std::optional<Error> unreadable;
  auto layout = sealed_layout(
      std::span(out.head).first(*got), n,
      [&](std::uint64_t at) -> std::optional<std::uint64_t> {
        auto read = file.read_at(at, out.length_field);
        if (!read || *read != out.length_field.size()) {
          if (!read) unreadable = std::move(read.error());
          return std::nullopt;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(out.length_field[i]) << (8 * i);
        return v;
      },
      public_key, mode);
  if (unreadable) return reading(std::move(*unreadable));
  if (!layout) return std::unexpected(refusal(layout.error()));
  out.layout = *layout;

  const bool encrypted = layout->mode == 2;
  out.payload_end = layout->payload_at + layout->payload_size;
  const bool decryptable = !encrypted || (content_key && layout->payload_size >= crypto_aead_xchacha20poly1305_ietf_ABYTES);
  out.plain_size = encrypted ? (decryptable ? layout->payload_size - crypto_aead_xchacha20poly1305_ietf_ABYTES : 0)
                             : layout->payload_size;
  if (auto read = file.read_at(out.payload_end, out.signature); !read) return reading(std::move(read.error()));
  else if (*read != out.signature.size()) return reading(changed_in_check());

  std::unique_ptr<PayloadCipher> cipher;
  if (encrypted && decryptable)
    cipher = std::make_unique<PayloadCipher>(*content_key, std::span(out.head).subspan<seal_nonce_at, 24>());
  out.source = std::make_shared<SealedSource>(std::move(file), layout->payload_at, out.plain_size, std::move(cipher));
  return out;
}

// The whole package read once: the signature, and in the encrypted level the tag,
// over all of it; the game pack only when both hold.
Result<resource::GamePack> check_whole(LaidOut& p) {
  auto reading = [&](Error e) { return std::unexpected(reading_error(p.package, std::move(e))); };
  const SealedLayout& layout = p.layout;
  const bool encrypted = layout.mode == 2;
  auto& source = p.source;
  SignatureCheck signed_check(p.public_key, p.signature);
  std::optional<TagCheck> tag_check;
  if (source->cipher()) tag_check.emplace(*source->cipher());
  std::array<std::uint8_t, 16> tag{};

  // What the check reads of the fields it was laid out by must be what they said.
  std::array<std::uint8_t, seal_head_bytes> head_seen{};
  std::array<std::uint8_t, 8> length_seen{};
  const std::uint64_t length_at = layout.payload_at - 8, plain_end = layout.payload_at + p.plain_size;
  const std::uint64_t payload_end = p.payload_end;
  const Stage stages[] = {
      [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
        signed_check.add(part_in(at, bytes, 0, payload_end));
      },
      [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
        source->marks().add(part_in(at, bytes, layout.payload_at, plain_end));
        if (!tag_check) return;
        tag_check->add_associated(part_in(at, bytes, 0, layout.payload_at));
        tag_check->add_cipher(part_in(at, bytes, layout.payload_at, plain_end));
        copy_part(at, bytes, plain_end, tag);
      },
  };
  auto read = read_through(source->file(), source->file().size(), stages,
                           [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
                             copy_part(at, bytes, 0, head_seen);
                             copy_part(at, bytes, length_at, length_seen);
                           });
  if (!read) return reading(std::move(read.error()));
  source->marks().end();
  if (head_seen != p.head || length_seen != p.length_field) return reading(changed_in_check());

  using K = SealError::Kind;
  if (!signed_check.holds()) return std::unexpected(refusal({K::BadSignature}));
  if (encrypted && (!tag_check || !tag_check->holds(tag))) return std::unexpected(refusal({K::CannotDecrypt}));
  return resource::read_game_pack_from(std::move(source));
}

}  // namespace

Result<PendingSealedGame> start_sealed_game_check(const std::filesystem::path& package, const PublicKey& public_key,
                                                  std::uint8_t mode, const std::optional<ContentKey>& content_key) {
  auto file = resource::open_regular_file(package, max_sealed_package_bytes);
  if (!file) return std::unexpected(std::move(file.error()).context("reading " + package.string()));
  auto laid = lay_out(package, std::move(*file), public_key, mode, content_key);
  if (!laid) return std::unexpected(laid.error());
  auto check = std::make_shared<LaidOut>(std::move(*laid));
  PendingSealedGame pending;
  try {
    pending.result_ = std::async(std::launch::async, [check]() -> Result<resource::GamePack> {
      try {
        return check_whole(*check);
      } catch (const std::bad_alloc&) {
        return fail("not enough memory to check {}", check->package.string());
      }
    });
  } catch (const std::system_error&) {
    // No thread for it: checked here, before anything else.
    std::promise<Result<resource::GamePack>> now;
    now.set_value(check_whole(*check));
    pending.result_ = now.get_future();
  }
  return pending;
}

Result<resource::GamePack> PendingSealedGame::wait() {
  if (!result_.valid()) return fail("the game data's check was taken already");
  return result_.get();
}

Result<resource::GamePack> open_sealed_game_file(const std::filesystem::path& package, const PublicKey& public_key,
                                                 std::uint8_t mode, const std::optional<ContentKey>& content_key) {
  auto pending = start_sealed_game_check(package, public_key, mode, content_key);
  if (!pending) return std::unexpected(pending.error());
  return pending->wait();
}

}  // namespace zub::export_security
