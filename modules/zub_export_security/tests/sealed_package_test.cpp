/*
 * Pins the sealed package layout byte by byte, then checks that open_sealed_game returns what
 * seal_export wrote and names the right SealError when a package is cut, patched or forged. The
 * tests share one payload, one metadata text and one content key, and sign with keys made from a
 * repeated seed byte. They patch bytes at known offsets: version at 8, mode at 10, publisher id at
 * 12, nonce at 20, metadata length at 44, metadata at 48, then an 8-byte payload length, the
 * payload and a 64-byte signature. A patch followed by resign reaches the checks behind the
 * signature; without it, the signature or an earlier check must answer.
 */
#include <sodium.h>

#include <gtest/gtest.h>

#include "zub/export_security/sealed_package.hpp"

namespace zub::export_security {
namespace {

using K = SealError::Kind;

// The same fill gives the same key pair on each call, so key_of(1) can stand for the game's
// publisher and key_of(2) for a different one.
PublisherKey key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return *PublisherKey::from_seed(seed);
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

const Bytes pack = bytes_of("ZUBPACK1 pretend game pack bytes");
const Bytes metadata = bytes_of(package_metadata("Game", "linux", "0123456789abcdef"));
const ContentKey content = [] {
  ContentKey k;
  k.fill(0x42);
  return k;
}();

// Defaults to the shared payload and metadata. The content key is passed at the Signed level too,
// where the package is still expected to hold the plain payload.
Bytes seal(ProtectionLevel level, const PublisherKey& key, std::span<const std::uint8_t> payload = pack,
           std::span<const std::uint8_t> meta = metadata) {
  auto out = seal_export(payload, key, level, content, meta);
  EXPECT_TRUE(out) << out.error().chain();
  return *out;
}

// Re-signs a package after a deliberate change, so only the change itself is judged.
void resign(Bytes& pkg, const PublisherKey& key) {
  // The signature covers everything but the last 64 bytes and is written into those 64, so the
  // package must be at least that long and its length stays the same.
  unsigned char pk[32], sk[64];
  crypto_sign_seed_keypair(pk, sk, key.seed().data());
  crypto_sign_detached(pkg.data() + pkg.size() - 64, nullptr, pkg.data(), pkg.size() - 64, sk);
}

TEST(SealedPackage, TrustModeText) {
  struct Row {
    std::string_view text;
    std::optional<ProtectionLevel> level;
  };
  // Case and outer whitespace are ignored, and "none" and "plain" both mean Standard. An empty
  // text or a near miss such as "sign" gives nullopt instead of falling back to a weaker level.
  const Row rows[] = {{"  Signed+Encrypted ", ProtectionLevel::Encrypted}, {"NONE", ProtectionLevel::Standard},
                      {"plain", ProtectionLevel::Standard},               {"signed-encrypted", ProtectionLevel::Encrypted},
                      {"\tsigned\n", ProtectionLevel::Signed},             {"sign", std::nullopt},
                      {"signed encrypted", std::nullopt},                 {"", std::nullopt}};
  for (const auto& r : rows) EXPECT_EQ(parse_trust_mode(r.text), r.level) << r.text;
}

TEST(SealedPackage, MetadataKeepsOneLinePerField) {
  // A newline inside the title becomes a space, so a title can't start a field of its own; '=' and
  // '\r' pass through unchanged. The engine version in the expected text isn't an argument, so
  // this line has to change together with it.
  EXPECT_EQ(package_metadata("A\nB=C\rD", "web", "00ff"), "title=A B=C\rD\nplatform=web\nzub=0.1.5\nbuild=00ff\n");
}

TEST(SealedPackage, LayoutOfBothLevels) {
  auto key = key_of(1);
  // With nothing inside, what remains is 48 bytes up to the metadata, 8 of payload length and 64
  // of signature: 120.
  EXPECT_EQ(seal(ProtectionLevel::Signed, key, {}, {}).size(), 120u);

  Bytes s = seal(ProtectionLevel::Signed, key);
  ASSERT_EQ(s.size(), 120 + metadata.size() + pack.size());
  EXPECT_EQ(std::string(s.begin(), s.begin() + 8), "ZUBSEAL1");
  EXPECT_EQ(s[8], 1);
  EXPECT_EQ(s[9], 0);
  EXPECT_EQ(s[10], 1);
  auto id = publisher_key_id_bytes(key.public_key());
  EXPECT_TRUE(std::equal(id.begin(), id.end(), s.begin() + 12));
  // The nonce field, bytes 20 to 43, is present but zero in a Signed package, which keeps the
  // later offsets the same for both levels.
  EXPECT_TRUE(std::all_of(s.begin() + 20, s.begin() + 44, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(pack.begin(), pack.end(), s.begin() + 56 + metadata.size()));
  EXPECT_EQ(crypto_sign_verify_detached(s.data() + s.size() - 64, s.data(), s.size() - 64, key.public_key().data()), 0);

  Bytes e1 = seal(ProtectionLevel::Encrypted, key), e2 = seal(ProtectionLevel::Encrypted, key);
  // Encryption adds a 16-byte tag to the payload. With 59 bytes of metadata and 32 of payload,
  // Signed takes 211 bytes and Encrypted 227.
  EXPECT_EQ(e1.size(), 120 + metadata.size() + pack.size() + 16);
  // Two seals of the same input must differ in their nonce: repeating one under the same content
  // key would reuse the key stream.
  EXPECT_NE(std::vector(e1.begin() + 20, e1.begin() + 44), std::vector(e2.begin() + 20, e2.begin() + 44));

  auto standard = seal_export(pack, key, ProtectionLevel::Standard, std::nullopt, metadata);
  ASSERT_FALSE(standard);
  EXPECT_EQ(standard.error().message(), "Standard exports aren't sealed");
  auto no_key = seal_export(pack, key, ProtectionLevel::Encrypted, std::nullopt, metadata);
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().message(), "encrypted exports need a content key");
}

TEST(SealedPackage, OpensWhatWasSealed) {
  auto key = key_of(1);
  auto s = open_sealed_game(seal(ProtectionLevel::Signed, key), key.public_key(), 1, std::nullopt);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, pack);
  auto e = open_sealed_game(seal(ProtectionLevel::Encrypted, key), key.public_key(), 2, content);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, pack);
  // Metadata naming another engine or build is not judged.
  Bytes other = bytes_of(package_metadata("Game", "linux", "ffffffffffffffff") + "zub=9.9.9\n");
  EXPECT_TRUE(open_sealed_game(seal(ProtectionLevel::Signed, key, pack, other), key.public_key(), 1, std::nullopt));
}

TEST(SealedPackage, ReaderRefusals) {
  auto key = key_of(1), other = key_of(2);
  const Bytes signed_pkg = seal(ProtectionLevel::Signed, key);
  const Bytes encrypted_pkg = seal(ProtectionLevel::Encrypted, key);
  const std::size_t m = metadata.size();
  ContentKey wrong_key = content;
  wrong_key[0] ^= 1;

  // One package as a player would meet it: mode, content_key and slot_key are what the player
  // holds, and expected is the complete error, including its version and mode numbers.
  struct Row {
    const char* what;
    Bytes package;
    std::uint8_t mode;
    std::optional<ContentKey> content_key;
    const PublisherKey* slot_key;
    SealError expected;
  };
  // Takes the package by value, so the shared original stays intact. XOR with a nonzero x is sure
  // to change the byte, whatever it held.
  auto changed = [](Bytes b, std::size_t at, std::uint8_t x) {
    b[at] ^= x;
    return b;
  };
  // Sets a byte to an exact value. With sign true the package is signed again, so a refusal must
  // come from the field and not from a broken signature.
  auto header_set = [&](Bytes b, std::size_t at, std::uint8_t v, bool sign) {
    b[at] = v;
    if (sign) resign(b, key);
    return b;
  };
  Bytes appended = signed_pkg;
  appended.push_back(0);
  // Sealed as Signed because an encrypted payload always carries its 16-byte tag, so encrypting
  // can't produce one of 10 bytes.
  Bytes short_payload = seal(ProtectionLevel::Signed, key, Bytes(10, 1));
  short_payload[10] = 2;  // claims encryption over a 10-byte payload
  resign(short_payload, key);

  // The rows also fix which check answers first. "version 2" has mode 1 ^ 7 = 6 and a stale
  // signature, yet must report the version. The two length rows put 0xff into a length field,
  // which then claims at least 255 bytes, more than the whole package of 211. Byte 11 is re-signed
  // after its change, so just the cipher's tag, which covers it as associated data, can refuse it.
  const Row rows[] = {
      {"7 bytes", Bytes(signed_pkg.begin(), signed_pkg.begin() + 7), 1, {}, &key, {K::NotSealed}},
      {"other magic", changed(signed_pkg, 7, 1), 1, {}, &key, {K::NotSealed}},
      {"119 bytes", Bytes(signed_pkg.begin(), signed_pkg.begin() + 119), 1, {}, &key, {K::Damaged}},
      {"version 2", header_set(changed(signed_pkg, 10, 7), 8, 2, false), 1, {}, &key,
       {K::UnsupportedVersion, 2}},
      {"mode 0", header_set(signed_pkg, 10, 0, true), 1, {}, &key, {K::Damaged}},
      {"mode 3", header_set(signed_pkg, 10, 3, true), 1, {}, &key, {K::Damaged}},
      {"metadata beyond the end", header_set(signed_pkg, 47, 0xff, true), 1, {}, &key, {K::Damaged}},
      {"payload length overflows", header_set(signed_pkg, 48 + m + 7, 0xff, true), 1, {}, &key, {K::Damaged}},
      {"one byte appended", appended, 1, {}, &key, {K::Damaged}},
      {"signed opened as encrypted", signed_pkg, 2, content, &key, {K::WrongMode, 0, 2, 1}},
      {"other publisher", signed_pkg, 1, {}, &other, {K::WrongPublisher}},
      {"metadata changed", changed(signed_pkg, 50, 1), 1, {}, &key, {K::BadSignature}},
      {"nonce changed", changed(signed_pkg, 30, 1), 1, {}, &key, {K::BadSignature}},
      {"payload changed", changed(signed_pkg, 56 + m + 3, 1), 1, {}, &key, {K::BadSignature}},
      {"signature changed", changed(signed_pkg, signed_pkg.size() - 1, 1), 1, {}, &key, {K::BadSignature}},
      {"encrypted without content key", encrypted_pkg, 2, {}, &key, {K::CannotDecrypt}},
      {"encrypted with another content key", encrypted_pkg, 2, wrong_key, &key, {K::CannotDecrypt}},
      {"encrypted payload under 16 bytes", short_payload, 2, content, &key, {K::CannotDecrypt}},
      {"associated data changed", header_set(encrypted_pkg, 11, 1, true), 2, content, &key, {K::CannotDecrypt}},
  };
  for (const auto& r : rows) {
    auto got = open_sealed_game(r.package, r.slot_key->public_key(), r.mode, r.content_key);
    ASSERT_FALSE(got) << r.what;
    EXPECT_EQ(got.error(), r.expected) << r.what << ": " << got.error().message();
  }
}

// Signatures a lax Ed25519 verifier accepts: S not reduced below the group order,
// R of small order, and a small-order key for which any message "verifies".
TEST(SealedPackage, StrictSignatureRules) {
  auto key = key_of(1);
  const Bytes good = seal(ProtectionLevel::Signed, key);
  const std::size_t sig = good.size() - 64;

  // S + L is congruent to S: the equation still holds, only the encoding is off.
  Bytes non_canonical = good;
  // The group order L, 2^252 plus a smaller term, stored little-endian like S, so the addition
  // below runs from the first byte up.
  static const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                         0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    // S is the second half of the signature, at sig + 32. The sum is at most 0xff + 0xff + 1 =
    // 0x1ff, so the carry is 0 or 1.
    unsigned v = non_canonical[sig + 32 + i] + order[i] + carry;
    non_canonical[sig + 32 + i] = static_cast<std::uint8_t>(v);
    carry = v >> 8;
  }
  ASSERT_EQ(carry, 0u);  // S < L, so S + L still fits 256 bits

  // R replaced by the identity point (small order).
  Bytes small_r = good;
  std::fill(small_r.begin() + static_cast<std::ptrdiff_t>(sig), small_r.begin() + static_cast<std::ptrdiff_t>(sig) + 32, 0);
  // A point is encoded as its y coordinate, little-endian; y = 1 is the identity. S keeps its
  // original bytes.
  small_r[sig] = 1;

  // A key that is the identity: R = B, S = 1 satisfies S·B = R + h·A for every message.
  PublicKey identity{};
  identity[0] = 1;
  Bytes forged = good;
  auto id = publisher_key_id_bytes(identity);
  // Writes the id that belongs to the identity key, so the refusal can't come from a mismatched id
  // and has to come from the key itself.
  std::copy(id.begin(), id.end(), forged.begin() + 12);
  ASSERT_EQ(sodium_init() >= 0, true);
  unsigned char one[32] = {1};
  // Computes R = 1·B. The noclamp form is needed because clamping would turn the scalar 1 into
  // 2^254, and R would no longer match S = 1.
  ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(forged.data() + sig, one), 0);
  std::fill(forged.begin() + static_cast<std::ptrdiff_t>(sig) + 32, forged.end(), 0);
  forged[sig + 32] = 1;

  // Holds references to the packages above, which outlive the table. Just the error kind is
  // compared here.
  struct Row {
    const char* what;
    const Bytes& package;
    PublicKey slot;
    K expected;
  } rows[] = {
      {"S not below the group order", non_canonical, key.public_key(), K::BadSignature},
      {"small-order R", small_r, key.public_key(), K::BadSignature},
      {"small-order publisher key", forged, identity, K::WrongPublisher},
  };
  for (const auto& r : rows) {
    auto got = open_sealed_game(r.package, r.slot, 1, std::nullopt);
    ASSERT_FALSE(got) << r.what;
    EXPECT_EQ(got.error().kind, r.expected) << r.what << ": " << got.error().message();
  }
}

TEST(SealedPackage, ASignatureValidForAnotherKeyStillNamesThePublisher) {
  auto key = key_of(1), other = key_of(2);
  Bytes pkg = seal(ProtectionLevel::Signed, other);
  // The package is intact and validly signed by key 2. The player holding key 1 must hear of a
  // different publisher, not of changed files, so the publisher id has to be judged before the
  // signature.
  auto got = open_sealed_game(pkg, key.public_key(), 1, std::nullopt);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "the game data was signed by a different publisher");
}

TEST(SealedPackage, Messages) {
  struct Row {
    SealError error;
    std::string_view message;
  };
  // The numbers after the kind are the version, the required mode and the found mode: {WrongMode,
  // 0, 2, 1} reads as found Signed, required Signed + Encrypted.
  const Row rows[] = {
      {{K::Missing}, "the game data (game.zubseal) is missing"},
      {{K::NotSealed}, "the game data isn't a signed Zub pack"},
      {{K::UnsupportedVersion, 2}, "the game data uses protection version 2, which this player doesn't know"},
      {{K::WrongMode, 0, 2, 1}, "the game data is Signed but this game requires Signed + Encrypted"},
      {{K::WrongPublisher}, "the game data was signed by a different publisher"},
      {{K::BadSignature}, "the game data's signature is invalid (the files were changed)"},
      {{K::Damaged}, "the game data is damaged"},
      {{K::CannotDecrypt}, "the game data can't be decrypted"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.error.message(), r.message);
}

}  // namespace
}  // namespace zub::export_security
