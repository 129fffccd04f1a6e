#include "zub/export_security/sealed_package.hpp"

#include <sodium.h>

#include <cstring>
#include <limits>

#include "zub/resource/game_pack.hpp"

namespace zub::export_security {

namespace {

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
std::uint64_t get_le(std::span<const std::uint8_t> b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::expected<Bytes, SealError> seal_failure(SealError::Kind kind) { return std::unexpected(SealError{kind}); }

}  // namespace

std::string_view protection_name(ProtectionLevel level) {
  switch (level) {
    case ProtectionLevel::Signed: return "signed";
    case ProtectionLevel::Encrypted: return "encrypted";
    default: return "standard";
  }
}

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

std::string package_metadata(std::string_view title, std::string_view platform, std::string_view build_id) {
  std::string t(title);
  for (char& c : t)
    if (c == '\n') c = ' ';
  return "title=" + t + "\nplatform=" + std::string(platform) + "\nzub=0.1.5\nbuild=" + std::string(build_id) + "\n";
}

Result<Bytes> seal_export(std::span<const std::uint8_t> pack, const PublisherKey& key, ProtectionLevel level,
                          const std::optional<ContentKey>& content_key, std::span<const std::uint8_t> metadata) {
  if (level == ProtectionLevel::Standard) return fail("Standard exports aren't sealed");
  if (auto r = init_crypto(); !r) return std::unexpected(r.error());
  bool encrypted = level == ProtectionLevel::Encrypted;
  const std::uint64_t sealed_size = seal_fixed_size + std::uint64_t{metadata.size()} + pack.size() +
                                    (encrypted ? crypto_aead_xchacha20poly1305_ietf_ABYTES : 0);
  if (sealed_size > max_sealed_package_bytes)
    return fail("the sealed package would be {} bytes, over the {} bytes (4 GiB) a player opens", sealed_size,
                max_sealed_package_bytes);

  std::array<std::uint8_t, 24> nonce{};
  if (encrypted)
    if (auto r = secure_random(nonce.data(), nonce.size()); !r) return std::unexpected(r.error());

  Bytes out;
  out.reserve(pack.size() + 256 + metadata.size());
  out.insert(out.end(), seal_magic.begin(), seal_magic.end());
  put_u16(out, 1);
  out.push_back(static_cast<std::uint8_t>(level));
  out.push_back(0);
  KeyIdBytes id = publisher_key_id_bytes(key.public_key());
  out.insert(out.end(), id.begin(), id.end());
  out.insert(out.end(), nonce.begin(), nonce.end());
  if (metadata.size() > std::numeric_limits<std::uint32_t>::max())
    return fail("the package metadata is too long ({} bytes)", metadata.size());
  put_u32(out, static_cast<std::uint32_t>(metadata.size()));
  out.insert(out.end(), metadata.begin(), metadata.end());

  if (encrypted) {
    if (!content_key) return fail("encrypted exports need a content key");
    std::uint64_t p = static_cast<std::uint64_t>(pack.size()) + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    put_u64(out, p);
    std::size_t payload_at = out.size();
    out.resize(payload_at + p);
    // The associated data is everything before the payload, the length field included.
    Bytes ad(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(payload_at));
    ContentKey k = *content_key;
    unsigned long long written = 0;
    int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + payload_at, &written, pack.data(), pack.size(),
                                                        ad.data(), ad.size(), nullptr, nonce.data(), k.data());
    sodium_memzero(k.data(), k.size());
    if (rc != 0 || written != p) return fail("encryption failed");
  } else {
    put_u64(out, pack.size());
    out.insert(out.end(), pack.begin(), pack.end());
  }

  // The signing key is expanded from the seed for this one signature and wiped after it.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, key.seed().data());
  std::size_t signed_len = out.size();
  out.resize(signed_len + crypto_sign_BYTES);
  crypto_sign_detached(out.data() + signed_len, nullptr, out.data(), signed_len, sk);
  sodium_memzero(sk, sizeof sk);
  return out;
}

Result<SealedPackage> write_sealed_package(const SealOptions& options, std::span<const std::filesystem::path> excluded,
                                           const PublisherKey& key) {
  std::string metadata = package_metadata(options.title, options.platform, options.build_id);
  // The player opens no larger package, so one that would pass the limit is refused
  // before the files are read.
  const std::uint64_t framing = seal_fixed_size + metadata.size() +
                                (options.level == ProtectionLevel::Encrypted ? crypto_aead_xchacha20poly1305_ietf_ABYTES : 0);
  auto pack = resource::write_game_pack(options.project_folder, excluded, max_sealed_package_bytes - framing,
                                        fmt::format("the {} bytes (4 GiB) a sealed game package may hold with its "
                                                    "{} bytes of header and signature",
                                                    max_sealed_package_bytes, framing));
  if (!pack) return std::unexpected(pack.error());
  SealedPackage sealed;
  if (options.level == ProtectionLevel::Encrypted) {
    ContentKey k{};
    if (auto r = secure_random(k.data(), k.size()); !r) return std::unexpected(r.error());
    sealed.content_key = k;
    sodium_memzero(k.data(), k.size());
  }
  auto bytes = seal_export(*pack, key, options.level, sealed.content_key,
                           std::span(reinterpret_cast<const std::uint8_t*>(metadata.data()), metadata.size()));
  if (!bytes) {
    if (sealed.content_key) sodium_memzero(sealed.content_key->data(), sealed.content_key->size());
    return std::unexpected(bytes.error());
  }
  sealed.bytes = std::move(*bytes);
  return sealed;
}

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
  return "the game data is damaged";
}

std::expected<Bytes, SealError> open_sealed_game(std::span<const std::uint8_t> package, const PublicKey& public_key,
                                                 std::uint8_t mode, const std::optional<ContentKey>& content_key) {
  using K = SealError::Kind;
  const std::size_t n = package.size();
  if (n < 8 || std::memcmp(package.data(), seal_magic.data(), 8) != 0) return seal_failure(K::NotSealed);
  if (n < seal_fixed_size) return seal_failure(K::Damaged);
  auto version = static_cast<std::uint16_t>(get_le(package, 8, 2));
  if (version != 1) return std::unexpected(SealError{K::UnsupportedVersion, version});

  std::uint8_t found = package[10];
  if (found == 0 || found > 2) return seal_failure(K::Damaged);
  std::uint64_t m = get_le(package, 44, 4);
  if (48 + m > n || 56 + m > n) return seal_failure(K::Damaged);
  std::uint64_t p = get_le(package, 48 + m, 8);
  std::uint64_t payload_end = 56 + m + p;
  if (payload_end < p) return seal_failure(K::Damaged);  // overflow
  std::uint64_t total = payload_end + 64;
  if (total < payload_end || total != n) return seal_failure(K::Damaged);

  if (found != mode) return std::unexpected(SealError{K::WrongMode, 0, mode, found});
  KeyIdBytes id = publisher_key_id_bytes(public_key);
  if (std::memcmp(package.data() + 12, id.data(), id.size()) != 0) return seal_failure(K::WrongPublisher);
  if (sodium_init() < 0) return seal_failure(K::BadSignature);
  if (crypto_core_ed25519_is_valid_point(public_key.data()) != 1) return seal_failure(K::WrongPublisher);
  // libsodium's verification is the strict one: non-canonical S, small-order R or key fail.
  if (crypto_sign_verify_detached(package.data() + payload_end, package.data(), payload_end, public_key.data()) != 0)
    return seal_failure(K::BadSignature);

  const std::uint8_t* payload = package.data() + 56 + m;
  if (found == 1) return Bytes(payload, payload + p);

  if (!content_key) return seal_failure(K::CannotDecrypt);
  if (p < crypto_aead_xchacha20poly1305_ietf_ABYTES) return seal_failure(K::CannotDecrypt);
  ContentKey k = *content_key;
  Bytes plain(p - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long plain_len = 0;
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_len, nullptr, payload, p,
                                                      package.data(), 56 + m, package.data() + 20, k.data());
  sodium_memzero(k.data(), k.size());
  if (rc != 0) return seal_failure(K::CannotDecrypt);
  plain.resize(plain_len);
  return plain;
}

}  // namespace zub::export_security
