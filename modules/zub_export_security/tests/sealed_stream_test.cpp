// The piecewise checks against libsodium's one-call forms, on many sizes and splits.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zub/export_security/sealed_stream.hpp"

namespace zub::export_security {
namespace {

// Repeatable bytes without a random source. Each byte is bits 11 to 18 of the product, so i + seed
// = 1 gives 0xef. The sequence repeats after 2^19 = 524288 bytes, more than the largest size used
// here, so a piece taken from the wrong place doesn't go unnoticed through repetition.
Bytes pattern(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i + seed) * 2654435761u >> 11);
  return b;
}

// The bytes given in pieces of `step` bytes (the whole at once for 0).
template <class Add>
void in_pieces(std::span<const std::uint8_t> bytes, std::size_t step, const Add& add) {
  // The lower bound of 1 keeps the step above zero for empty input. With 17 bytes and a step of
  // 13, add gets 13 bytes and then 4.
  if (step == 0) step = std::max<std::size_t>(bytes.size(), 1);
  for (std::size_t at = 0; at < bytes.size(); at += step) add(bytes.subspan(at, std::min(step, bytes.size() - at)));
  // Empty input still makes one call, so the checks also have to cope with an empty piece.
  if (bytes.empty()) add(bytes);
}

// Sizes on both sides of the 16-byte Poly1305, 64-byte ChaCha20 and 128-byte SHA-512 blocks.
// Ed25519 hashes R and the key, 64 bytes together, ahead of the message, so a message of 64 bytes
// ends exactly on the first SHA-512 block.
const std::size_t sizes[] = {0, 1, 15, 16, 17, 63, 64, 65, 111, 112, 127, 128, 129, 1000, 65536 + 7, 300001};
// Steps of 1 and 13 leave partly filled blocks between calls, 64 stays aligned, and 4096 passes
// many blocks at once.
const std::size_t steps[] = {0, 1, 13, 64, 4096};

// The key and signature are given before the message because the hash starts with R and the key;
// holds is asked once, after the last piece.
bool split_verify(const PublicKey& key, std::span<const std::uint8_t, 64> signature, std::span<const std::uint8_t> m,
                  std::size_t step) {
  SignatureCheck check(key, signature);
  in_pieces(m, step, [&](auto piece) { check.add(piece); });
  return check.holds();
}

// No row states its own verdict: libsodium's one-call answer is the expected one, for valid and
// invalid signatures alike, and each split must agree with it.
TEST(SealedStream, SignatureCheckAnswersAsLibsodium) {
  ASSERT_EQ(sodium_init() >= 0, true);
  PublicKey key{}, other{};
  unsigned char secret[crypto_sign_SECRETKEYBYTES], other_secret[crypto_sign_SECRETKEYBYTES];
  unsigned char seed[32];
  std::fill(std::begin(seed), std::end(seed), 3);
  crypto_sign_seed_keypair(key.data(), secret, seed);
  seed[0] = 4;
  crypto_sign_seed_keypair(other.data(), other_secret, seed);
  // The group's order L, little-endian.
  const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  for (std::size_t n : sizes) {
    const Bytes m = pattern(n, static_cast<std::uint32_t>(n));
    std::array<std::uint8_t, 64> good{};
    crypto_sign_detached(good.data(), nullptr, m.data(), m.size(), secret);
    using Sig = std::array<std::uint8_t, 64>;
    struct Row {
      const char* what;
      Sig signature;
      Bytes message;
      PublicKey key;
    };
    std::vector<Row> rows = {{"the signer's", good, m, key}, {"another key", good, m, other}};
    // For n = 0, n - 1 wraps to the largest size_t and the test below drops it, as it drops 0. For
    // n = 15 the changed bytes are 0, 7 and 14.
    for (std::size_t at : {std::size_t{0}, n / 2, n - 1})
      if (at < n) {
        Bytes changed = m;
        changed[at] ^= 0x20;
        rows.push_back({"a changed byte", good, changed, key});
      }
    if (n > 0) rows.push_back({"a byte short", good, Bytes(m.begin(), m.end() - 1), key});
    rows.push_back({"a byte more", good, [&] { Bytes b = m; b.push_back(0); return b; }(), key});
    // Bytes 0 and 31 are the ends of R, 32 and 63 the ends of S.
    for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
      Sig s = good;
      s[at] ^= 1;
      rows.push_back({"a changed signature byte", s, m, key});
    }
    Sig high = good;  // S + L: the same value, not in its one form
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
      unsigned v = high[32 + i] + order[i] + carry;
      high[32 + i] = static_cast<std::uint8_t>(v);
      carry = v >> 8;
    }
    rows.push_back({"S plus the order", high, m, key});
    Sig zero_s = good;
    // Zero is below the group order, so S is well formed and the refusal has to come from the
    // equation.
    std::fill(zero_s.begin() + 32, zero_s.end(), 0);
    rows.push_back({"S of zero", zero_s, m, key});
    Sig identity_r = good;  // R the neutral point, of small order
    std::fill(identity_r.begin(), identity_r.begin() + 32, 0);
    identity_r[0] = 1;
    rows.push_back({"R of small order", identity_r, m, key});
    Sig off_curve = good;
    std::fill(off_curve.begin(), off_curve.begin() + 32, 0xff);
    rows.push_back({"R not a point", off_curve, m, key});
    PublicKey small{};
    small[0] = 1;
    rows.push_back({"a key of small order", good, m, small});

    for (const Row& row : rows) {
      const bool expected =
          crypto_sign_verify_detached(row.signature.data(), row.message.data(), row.message.size(), row.key.data()) == 0;
      for (std::size_t step : steps)
        EXPECT_EQ(split_verify(row.key, row.signature, row.message, step), expected)
            << row.what << ", " << n << " bytes in steps of " << step;
    }
  }
}

TEST(SealedStream, PayloadCipherAnswersAsLibsodium) {
  ASSERT_EQ(sodium_init() >= 0, true);
  ContentKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::array<std::uint8_t, 24> nonce{};
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(200 - i);
  for (std::size_t ad_size : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{100}})
    for (std::size_t n : sizes) {
      SCOPED_TRACE(testing::Message() << ad_size << " bytes of associated data, " << n << " of text");
      const Bytes ad = pattern(ad_size, 9), plain = pattern(n, 5);
      Bytes sealed(n + 16);
      unsigned long long written = 0;
      // Writes n bytes of cipher text followed by the 16-byte tag, which is why sealed has n + 16
      // bytes.
      crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &written, plain.data(), n, ad.data(), ad.size(), nullptr,
                                                 nonce.data(), key.data());
      const PayloadCipher cipher(key, nonce);
      const std::span<const std::uint8_t> text(sealed.data(), n);
      const std::span<const std::uint8_t, 16> tag(sealed.data() + n, 16);
      // Feeds the associated data completely before the cipher text, the order in which Poly1305
      // takes them, and both in the same step. Each call starts a new TagCheck from the shared
      // cipher.
      auto tag_holds = [&](std::span<const std::uint8_t> a, std::span<const std::uint8_t> c,
                           std::span<const std::uint8_t, 16> t, std::size_t step) {
        TagCheck check(cipher);
        in_pieces(a, step, [&](auto piece) { check.add_associated(piece); });
        in_pieces(c, step, [&](auto piece) { check.add_cipher(piece); });
        return check.holds(t);
      };
      for (std::size_t step : steps) EXPECT_TRUE(tag_holds(ad, text, tag, step)) << "in steps of " << step;

      // A changed byte anywhere is refused, in the associated data, the text or the tag.
      Bytes whole = ad;
      whole.insert(whole.end(), sealed.begin(), sealed.end());
      // The first byte, the first and middle bytes of the text, then the first and last of the
      // tag. With 16 bytes of associated data and 65 of text these are 0, 16, 48, 81 and 96. Where
      // a part is empty, its position falls into the next one.
      for (std::size_t at : {std::size_t{0}, ad_size, ad_size + n / 2, ad_size + n, whole.size() - 1}) {
        if (at >= whole.size()) continue;
        Bytes changed = whole;
        changed[at] ^= 0x80;
        std::span<const std::uint8_t> all(changed);
        EXPECT_FALSE(tag_holds(all.first(ad_size), all.subspan(ad_size, n),
                               std::span<const std::uint8_t, 16>(changed.data() + ad_size + n, 16), 13))
            << "changed at " << at;
      }

      // Any stretch decrypts on its own to the plain text's bytes there.
      for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, n / 3,
                               n > 0 ? n - 1 : 0})
        for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{130}, n}) {
          // Starting exactly at the end is allowed and gives an empty stretch.
          if (from > n) continue;
          // Clips the stretch to the text: n = 65, from = 64 and length 130 leave 1 byte.
          length = std::min(length, n - from);
          Bytes part(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + length));
          // Works in place and needs the offset to find its spot in the key stream. From 63, 5
          // bytes take the last byte of one 64-byte block and four of the next. No tag is checked
          // on this path.
          cipher.decrypt(from, part);
          EXPECT_TRUE(std::equal(part.begin(), part.end(), plain.begin() + static_cast<std::ptrdiff_t>(from)))
              << length << " bytes from " << from;
        }
    }
}

}  // namespace
}  // namespace zub::export_security
