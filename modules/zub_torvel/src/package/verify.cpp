// The digest form, strict Base64, the publisher signature and the download check.

#include <sodium.h>

#include <algorithm>

#include "zub/torvel/package.hpp"

namespace zub::torvel {

namespace {

// Decides whether a release or a downloaded package may be accepted, with libsodium for SHA-256,
// Base64 and Ed25519. verify_download checks the size, then the digest, then the signature;
// check_offered_release works without the package bytes and compares the identity before it
// reaches the same signature step. Both join id, version and lower-case digest into one message,
// which verify_signature checks against a publisher key. The first failure ends a check and is
// returned as an error. The helpers that use libsodium run its initialisation first, and the local
// static makes that happen once.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Two characters per byte, high half first and in lower case: 0xA7 gives digits[10] and digits[7],
// so "a7". verify_download counts on the lower case when it compares digests.
std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

const unsigned char* uchars(std::span<const std::byte> bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::string sha256_hex(std::span<const std::byte> bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  sodium_ready();
  crypto_hash_sha256(digest, uchars(bytes), bytes.size());
  return hex(digest, sizeof digest);
}

std::string sha256_hex(std::string_view bytes) { return sha256_hex(std::as_bytes(std::span(bytes))); }

// Either letter case passes, so an accepted text can still differ from sha256_hex's output;
// same_digest compares without regard to case.
bool is_sha256_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Takes padded Base64 of the standard alphabet, without white space or line breaks. Empty text
// gives an empty vector, so a caller that needs a fixed length tests the size itself, as
// verify_signature does.
Result<std::vector<std::byte>> decode_base64(std::string_view text) {
  sodium_ready();
  // libsodium reads its input as signed chars, and some bytes above 0x7F pass its
  // alphabet test: only the 65 characters of the alphabet get that far.
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '/' || c == '=';
    if (!alphabet) return fail("not valid Base64");
  }
  // Four characters give at most three bytes; the extra 3 cover the rounding of the division.
  // "TWE=" gets room for 6 bytes, and n becomes 2.
  std::vector<std::byte> out(text.size() / 4 * 3 + 3);
  std::size_t n = 0;
  const char* end = nullptr;
  // The padded variant with nothing ignored: the "=" must be exactly the canonical ones
  // and the bits past the data zero, or decoding fails.
  int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                             nullptr, &n, &end, sodium_base64_VARIANT_ORIGINAL);
  // With end passed in, libsodium leaves leftover characters for the caller to notice. Without the
  // comparison "TWE=TWE=" would be accepted as its first half.
  if (rc != 0 || end != text.data() + text.size() || text.size() % 4 != 0) return fail("not valid Base64");
  out.resize(n);
  return out;
}

bool same_digest(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string encode_base64(std::span<const std::byte> bytes) {
  sodium_ready();
  // The macro's length counts the terminating NUL: one input byte gives 5, four characters and the
  // NUL that is cut off below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), uchars(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// These are the exact bytes under the signature, last newline included, so a change of order,
// separator or digest case makes existing signatures fail. The first line differs from the one in
// hook_signed_message, which keeps a signature for one kind from verifying as the other.
std::string torvel_signed_message(std::string_view id, std::string_view version, std::string_view digest) {
  return fmt::format("zub-torvel/v1\n{}\n{}\n{}\n", id, version, digest);
}

std::string hook_signed_message(std::string_view id, std::string_view version, std::string_view digest) {
  return fmt::format("zub-hook/v1\n{}\n{}\n{}\n", id, version, digest);
}

// Without a key_id the first key is taken, so the order of keys matters. A named key_id must match
// exactly and never falls back to the first. The pointer refers into the caller's keys and is
// valid only as long as they are.
const PublisherKey* signing_key(const PackageInfo& package, std::span<const PublisherKey> keys) {
  if (!package.key_id) return keys.empty() ? nullptr : &keys.front();
  for (const PublisherKey& k : keys)
    if (k.key_id == *package.key_id) return &k;
  return nullptr;
}

Result<void> verify_signature(std::span<const std::byte> message, const PackageInfo& package,
                              std::span<const PublisherKey> keys) {
  if (!package.signature) {
    if (!keys.empty()) return fail("this publisher signs its releases but this one has no signature");
    // An unsigned package could come from anybody who can answer for the registry.
    return fail("this release is not signed; Zub installs only packages signed by their publisher");
  }
  if (keys.empty()) return fail("the release is signed but the registry has no key for this publisher");
  const PublisherKey* key = signing_key(package, keys);
  // With a non-empty list, signing_key gives null only when key_id is set, so it can be
  // dereferenced here.
  if (!key) return fail("unknown signing key {}", *package.key_id);
  auto public_key = decode_base64(key->public_key);
  if (!public_key) return std::unexpected(public_key.error());
  // The libsodium calls below take bare pointers and read fixed lengths, so both decoded sizes
  // must be settled before them.
  if (public_key->size() != crypto_sign_PUBLICKEYBYTES) return fail("bad public key");
  auto signature = decode_base64(*package.signature);
  if (!signature) return std::unexpected(signature.error());
  if (signature->size() != crypto_sign_BYTES) return fail("bad signature");

  sodium_ready();
  // A point that does not decode at all; small-order and non-canonical keys are left to
  // the verifier, which refuses them as a failed signature.
  unsigned char sum[crypto_core_ed25519_BYTES];
  if (crypto_core_ed25519_add(sum, uchars(*public_key), uchars(*public_key)) != 0)
    return fail("the public key is not a point of Ed25519");
  // libsodium's verifier is strict: S must be reduced, and R and the key must not be of small order.
  if (crypto_sign_verify_detached(uchars(*signature), uchars(message), message.size(), uchars(*public_key)) != 0)
    return std::unexpected(Error("signature check failed: this package was not signed by its publisher",
                                 Error("the Ed25519 signature does not verify")));
  return {};
}

Result<void> verify_download(std::span<const std::byte> package, const ReleaseManifest& release,
                             std::span<const PublisherKey> keys) {
  const PackageInfo& info = release.package;
  if (package.size() != info.size) return fail("the download is {} bytes but the release says {}", package.size(), info.size);
  std::string digest = sha256_hex(package);
  // The registry may publish capitals while sha256_hex gives lower case. A lowered copy is
  // compared, and the error still shows the published spelling.
  std::string published = info.sha256;
  for (char& c : published) c = ascii_lower(c);
  if (published != digest)
    return fail("checksum mismatch: expected {}, got {}. The download is damaged or was changed.", info.sha256, digest);
  // verify_signature would refuse an unsigned release too; asking here gives native ones the more
  // exact message.
  if (!release.manifest.entry.native.empty() && !info.signature)
    return fail("native Torvel releases must be signed by their publisher");
  return verify_release_signature(release, keys);  // the digest is the download's now
}

// The signature covers the published digest and not the package bytes, so success says nothing
// about a download until verify_download has matched the two.
Result<void> verify_release_signature(const ReleaseManifest& release, std::span<const PublisherKey> keys) {
  std::string digest = release.package.sha256;
  for (char& c : digest) c = ascii_lower(c);
  const std::string message = torvel_signed_message(release.manifest.torvel.id, release.manifest.torvel.version, digest);
  return verify_signature(std::as_bytes(std::span(message)), release.package, keys);
}

// Identity is compared as plain text, so "1.0" and "1.0.0" are different versions. The publisher
// is compared only when the choice names one.
Result<void> check_chosen_release(const ChosenRelease& chosen, std::string_view id, std::string_view version,
                                  std::string_view publisher) {
  if (id != chosen.id || version != chosen.version)
    return fail("the package contains {} {}, not {} {}", id, version, chosen.id, chosen.version);
  if (chosen.publisher && publisher != *chosen.publisher)
    return fail("the package is published by {}, not {}", publisher, *chosen.publisher);
  return {};
}

Result<void> check_offered_release(const ReleaseManifest& release, std::span<const PublisherKey> keys,
                                   const ChosenRelease& chosen) {
  const Info& named = release.manifest.torvel;
  if (auto ok = check_chosen_release(chosen, named.id, named.version, named.publisher); !ok) return ok;
  if (!release.manifest.entry.native.empty() && !release.package.signature)
    return fail("native Torvel releases must be signed by their publisher");
  return verify_release_signature(release, keys);
}

}  // namespace zub::torvel
