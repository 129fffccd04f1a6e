#include <sodium.h>

#include <gtest/gtest.h>

#include "package_writer.hpp"
#include "zub/torvel/package.hpp"

using namespace zub;
using namespace zub::torvel;

namespace {

std::string chain(const Result<void>& r) { return r ? "ok" : r.error().chain(); }

std::string text_of(const std::vector<std::byte>& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

TEST(Sha256Hex, LowerCaseDigits) {
  EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string_view()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Base64, StrictPaddingAndTrailingBits) {
  const std::pair<std::string_view, std::optional<std::string>> rows[] = {
      {"", ""},          {"QQ==", "A"},          {"QUI=", "AB"},        {"QUJD", "ABC"},
      {"+/8=", "\xfb\xff"},
      {"QQ=", std::nullopt},      // short padding
      {"QQ", std::nullopt},       // no padding
      {"QQ===", std::nullopt},    // too much
      {"Q===", std::nullopt},     // a lone character
      {"QR==", std::nullopt},     // bits past the data
      {"QUJ=", std::nullopt},     // bits past the data
      {"QQ==QQ==", std::nullopt},  // padding inside
      {" QQ==", std::nullopt},    {"QQ==\n", std::nullopt}, {"Q-_=", std::nullopt},  // URL alphabet
      {"QQ\xa6=", std::nullopt},  // a byte above 0x7F, which libsodium's own test lets through
  };
  for (const auto& [text, expected] : rows) {
    auto got = decode_base64(text);
    if (expected) {
      ASSERT_TRUE(got) << text;
      EXPECT_EQ(text_of(*got), *expected) << text;
      EXPECT_EQ(encode_base64(*got), text);
    } else {
      EXPECT_FALSE(got) << text;
    }
  }
}

struct Signed {
  test::TestKey key = test::make_test_key("k1", 1);
  test::TestKey other = test::make_test_key("k2", 2);
  std::string package = test::write_tar_gz({test::file("torvel.toml", test::torvel_toml("acme.fx", "1.0.0"))});
  ReleaseManifest release = test::make_release("acme.fx", "1.0.0", package, &key);
  std::vector<PublisherKey> keys = {key.publisher_key()};
};

TEST(VerifyDownload, Table) {
  Signed s;
  std::string flipped = s.package;
  flipped[flipped.size() / 2] ^= 1;
  const std::string flipped_digest = sha256_hex(flipped);

  struct Row {
    std::string name;
    std::function<void(std::string& package, ReleaseManifest& release, std::vector<PublisherKey>& keys)> change;
    std::string expected;
  };
  const Row rows[] = {
      {"signed", [](auto&, auto&, auto&) {}, "ok"},
      {"wrong size", [](std::string& p, auto&, auto&) { p += "x"; },
       fmt::format("the download is {} bytes but the release says {}", s.package.size() + 1, s.package.size())},
      {"wrong digest", [](std::string& p, auto&, auto&) { p[10] ^= 1; }, ""},
      {"upper-case digest", [](auto&, ReleaseManifest& r, auto&) { for (char& c : r.package.sha256) c = char(std::toupper(c)); },
       "ok"},
      {"one flipped byte, registry digest updated",
       [&](std::string& p, ReleaseManifest& r, auto&) {
         p = flipped;
         r.package.sha256 = flipped_digest;
       },
       "signature check failed: this package was not signed by its publisher: the Ed25519 signature does not verify"},
      {"native without signature, publisher without keys",
       [&](std::string&, ReleaseManifest& r, std::vector<PublisherKey>& k) {
         r = test::make_release("acme.fx", "1.0.0", s.package, nullptr, true);
         k.clear();
       },
       "native Torvel releases must be signed by their publisher"},
      {"unsigned, publisher without keys",
       [&](std::string&, ReleaseManifest& r, std::vector<PublisherKey>& k) {
         r.package.signature.reset();
         r.package.key_id.reset();
         k.clear();
       },
       "this release is not signed; Zub installs only packages signed by their publisher"},
      {"unsigned, publisher with keys", [](auto&, ReleaseManifest& r, auto&) { r.package.signature.reset(); },
       "this publisher signs its releases but this one has no signature"},
      {"signed, no keys", [](auto&, auto&, std::vector<PublisherKey>& k) { k.clear(); },
       "the release is signed but the registry has no key for this publisher"},
      {"unknown key id", [](auto&, ReleaseManifest& r, auto&) { r.package.key_id = "k9"; }, "unknown signing key k9"},
      {"no key id: the first key", [&](auto&, ReleaseManifest& r, std::vector<PublisherKey>& k) {
         r.package.key_id.reset();
         k = {s.other.publisher_key(), s.key.publisher_key()};
       },
       "signature check failed: this package was not signed by its publisher: the Ed25519 signature does not verify"},
      {"named key second in the list", [&](auto&, auto&, std::vector<PublisherKey>& k) {
         k = {s.other.publisher_key(), s.key.publisher_key()};
       },
       "ok"},
      {"short public key", [](auto&, auto&, std::vector<PublisherKey>& k) { k[0].public_key = "QUJD"; }, "bad public key"},
      {"public key not Base64", [](auto&, auto&, std::vector<PublisherKey>& k) { k[0].public_key = "QQ"; }, "not valid Base64"},
      {"short signature", [](auto&, ReleaseManifest& r, auto&) { r.package.signature = "QUJD"; }, "bad signature"},
      {"bad key before bad signature", [](auto&, ReleaseManifest& r, std::vector<PublisherKey>& k) {
         r.package.signature = "QUJD";
         k[0].public_key = "QQ==";
       },
       "bad public key"},
  };
  for (const Row& row : rows) {
    std::string package = s.package;
    ReleaseManifest release = s.release;
    std::vector<PublisherKey> keys = s.keys;
    row.change(package, release, keys);
    std::string got = chain(verify_download(test::bytes_of(package), release, keys));
    if (row.name == "wrong digest")
      EXPECT_EQ(got, fmt::format("checksum mismatch: expected {}, got {}. The download is damaged or was changed.",
                                 release.package.sha256, sha256_hex(package)));
    else
      EXPECT_EQ(got, row.expected) << row.name;
  }
}

TEST(VerifySignature, TheMessageIsExactlyFourLines) {
  Signed s;
  std::string digest = sha256_hex(s.package);
  EXPECT_EQ(torvel_signed_message("acme.fx", "1.0.0", digest), "zub-torvel/v1\nacme.fx\n1.0.0\n" + digest + "\n");
  EXPECT_EQ(hook_signed_message("steam", "2.0.0", digest), "zub-hook/v1\nsteam\n2.0.0\n" + digest + "\n");
  std::string crlf = "zub-torvel/v1\r\nacme.fx\r\n1.0.0\r\n" + digest + "\r\n";
  EXPECT_NE(chain(verify_signature(test::bytes_of(crlf), s.release.package, s.keys)), "ok");
}

// Signatures the verification equation accepts but strict Ed25519 refuses.
TEST(VerifySignature, StrictEd25519) {
  Signed s;
  const std::string message = "zub-torvel/v1\nacme.fx\n1.0.0\n" + std::string(64, 'a') + "\n";
  auto verify = [&](const std::array<unsigned char, 64>& sig, const std::array<unsigned char, 32>& pk) {
    PackageInfo info;
    info.signature = encode_base64(std::as_bytes(std::span(sig)));
    std::vector<PublisherKey> keys = {{"k", encode_base64(std::as_bytes(std::span(pk)))}};
    return chain(verify_signature(test::bytes_of(message), info, keys));
  };
  const std::string refused =
      "signature check failed: this package was not signed by its publisher: the Ed25519 signature does not verify";

  std::array<unsigned char, 64> good{};
  crypto_sign_detached(good.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       s.key.secret_key.data());
  EXPECT_EQ(verify(good, s.key.public_key), "ok");

  // S + L, the group order: the same point, but S is not reduced.
  static constexpr unsigned char L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                          0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  std::array<unsigned char, 64> unreduced = good;
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned v = unsigned(unreduced[32 + i]) + L[i] + carry;
    unreduced[32 + i] = static_cast<unsigned char>(v);
    carry = v >> 8;
  }
  ASSERT_EQ(carry, 0u);
  EXPECT_EQ(verify(unreduced, s.key.public_key), refused);

  // The neutral point (small order) as the public key: R = sB, S = s verifies any message.
  std::array<unsigned char, 32> identity{};
  identity[0] = 1;
  std::array<unsigned char, 32> scalar{};
  crypto_core_ed25519_scalar_random(scalar.data());
  std::array<unsigned char, 64> forged{};
  ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(forged.data(), scalar.data()), 0);
  std::copy(scalar.begin(), scalar.end(), forged.begin() + 32);
  EXPECT_EQ(verify(forged, identity), refused);

  // The neutral point as R with the real key: S = k·a makes SB = R + kA hold.
  std::array<unsigned char, 64> small_r{};
  small_r[0] = 1;
  std::array<unsigned char, 64> h{};
  crypto_hash_sha512(h.data(), s.key.secret_key.data(), 32);  // the seed's hash
  h[0] &= 248;
  h[31] &= 127;
  h[31] |= 64;
  std::array<unsigned char, 64> wide{};
  std::copy(h.begin(), h.begin() + 32, wide.begin());
  std::array<unsigned char, 32> a{};
  crypto_core_ed25519_scalar_reduce(a.data(), wide.data());
  crypto_hash_sha512_state st;
  crypto_hash_sha512_init(&st);
  crypto_hash_sha512_update(&st, small_r.data(), 32);
  crypto_hash_sha512_update(&st, s.key.public_key.data(), 32);
  crypto_hash_sha512_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  std::array<unsigned char, 64> kh{};
  crypto_hash_sha512_final(&st, kh.data());
  std::array<unsigned char, 32> k{};
  crypto_core_ed25519_scalar_reduce(k.data(), kh.data());
  crypto_core_ed25519_scalar_mul(small_r.data() + 32, k.data(), a.data());
  EXPECT_EQ(verify(small_r, s.key.public_key), refused);

  // 32 bytes that are no point at all fail before the verifier.
  std::array<unsigned char, 32> not_a_point{};
  bool found = false;
  for (int i = 2; i < 256 && !found; ++i) {
    not_a_point[0] = static_cast<unsigned char>(i);
    unsigned char sum[32];
    found = crypto_core_ed25519_add(sum, not_a_point.data(), not_a_point.data()) != 0;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(verify(good, not_a_point), "the public key is not a point of Ed25519");
}

}  // namespace
