/*
 * Checks and decrypts sealed data piece by piece, so a caller need not hold all of it at once. One
 * class hashes the signed bytes as they are added and then tests an Ed25519 signature. Another
 * derives an XChaCha20 subkey once and can decrypt from a position inside the text, with no need
 * to go in order. The third takes its Poly1305 key from that cipher and must be given all
 * associated data before the ciphertext. Both checks finish their running state when asked for the
 * verdict, so each object gives one verdict and takes no input afterwards.
 */
#include "zub/export_security/sealed_stream.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zub::export_security {

SignatureCheck::SignatureCheck(const PublicKey& key, std::span<const std::uint8_t, crypto_sign_BYTES> signature)
    : key_(key), hash_(EVP_MD_CTX_new()) {
  if (!hash_ || EVP_DigestInit_ex(hash_, EVP_sha512(), nullptr) != 1) throw std::bad_alloc();
  std::copy(signature.begin(), signature.end(), signature_.begin());
  // The message hashed is R, the key, then the signed bytes.
  EVP_DigestUpdate(hash_, signature_.data(), 32);
  EVP_DigestUpdate(hash_, key_.data(), key_.size());
}

SignatureCheck::~SignatureCheck() { EVP_MD_CTX_free(hash_); }

void SignatureCheck::add(std::span<const std::uint8_t> piece) { EVP_DigestUpdate(hash_, piece.data(), piece.size()); }

bool SignatureCheck::holds() {
  std::uint8_t h[64];
  if (EVP_DigestFinal_ex(hash_, h, nullptr) != 1) return false;
  const std::uint8_t* r = signature_.data();
  const std::uint8_t* s = signature_.data() + 32;
  // S must be below the group's order: reducing it then changes nothing.
  std::uint8_t wide[64] = {}, reduced[32];
  // The reduction takes 64 bytes, so S is widened with zeros above it; in little-endian order that
  // keeps its value.
  std::memcpy(wide, s, 32);
  crypto_core_ed25519_scalar_reduce(reduced, wide);
  if (sodium_memcmp(reduced, s, 32) != 0) return false;
  // The key and R in the prime-order group (a valid R always is, as [S]B - [k]A is).
  if (crypto_core_ed25519_is_valid_point(key_.data()) != 1 || crypto_core_ed25519_is_valid_point(r) != 1) return false;
  std::uint8_t k[32], sb[32], ka[32], check[32];
  crypto_core_ed25519_scalar_reduce(k, h);
  // [S]B - [k]A must be R. A zero S or k is refused here; a signer gives one with
  // odds of 2^-252.
  if (crypto_scalarmult_ed25519_base_noclamp(sb, s) != 0) return false;
  if (crypto_scalarmult_ed25519_noclamp(ka, k, key_.data()) != 0) return false;
  if (crypto_core_ed25519_sub(check, sb, ka) != 0) return false;
  return crypto_verify_32(check, r) == 0;
}

// HChaCha20 turns the key and the first 16 nonce bytes into the subkey; the last 8 go to bytes 4
// to 11 of the 12-byte nonce that the IETF cipher takes.
PayloadCipher::PayloadCipher(const ContentKey& key, std::span<const std::uint8_t, 24> nonce) {
  crypto_core_hchacha20(subkey_.data(), nonce.data(), key.data(), nullptr);
  std::copy(nonce.begin() + 16, nonce.end(), nonce_.begin() + 4);
}

PayloadCipher::~PayloadCipher() { sodium_memzero(subkey_.data(), subkey_.size()); }

void PayloadCipher::decrypt(std::uint64_t at, std::span<std::uint8_t> text) const {
  // Block 0 keys the tag; the text starts at block 1.
  std::size_t done = 0;
  // The cipher can only start on a block boundary, so a start inside a block goes through a
  // scratch block at the right offset. With at = 100 and 50 bytes, into is 36, 28 bytes are done
  // with counter 2, and the remaining 22 start at 128 with counter 3.
  if (const std::size_t into = at % 64; into != 0 && !text.empty()) {
    std::uint8_t block[64] = {};
    done = std::min(text.size(), 64 - into);
    std::memcpy(block + into, text.data(), done);
    crypto_stream_chacha20_ietf_xor_ic(block, block, sizeof block, nonce_.data(), static_cast<std::uint32_t>(1 + at / 64),
                                       subkey_.data());
    std::memcpy(text.data(), block + into, done);
  }
  if (done < text.size())
    crypto_stream_chacha20_ietf_xor_ic(text.data() + done, text.data() + done, text.size() - done, nonce_.data(),
                                       static_cast<std::uint32_t>(1 + (at + done) / 64), subkey_.data());
}

namespace {
const std::uint8_t zeros[16] = {};

// The outer remainder turns a full 16 into 0: length 20 adds 12 zeros, length 32 adds none.
void pad_to_16(crypto_onetimeauth_poly1305_state& state, std::uint64_t length) {
  crypto_onetimeauth_poly1305_update(&state, zeros, (16 - length % 16) % 16);
}
}  // namespace

TagCheck::TagCheck(const PayloadCipher& cipher) {
  std::uint8_t block[64];
  crypto_stream_chacha20_ietf(block, sizeof block, cipher.nonce_.data(), cipher.subkey_.data());
  crypto_onetimeauth_poly1305_init(&state_, block);
  sodium_memzero(block, sizeof block);
}

TagCheck::~TagCheck() { sodium_memzero(&state_, sizeof state_); }

void TagCheck::add_associated(std::span<const std::uint8_t> piece) {
  crypto_onetimeauth_poly1305_update(&state_, piece.data(), piece.size());
  associated_ += piece.size();
}

void TagCheck::end_associated() {
  if (in_cipher_) return;
  pad_to_16(state_, associated_);
  in_cipher_ = true;
}

void TagCheck::add_cipher(std::span<const std::uint8_t> piece) {
  end_associated();
  crypto_onetimeauth_poly1305_update(&state_, piece.data(), piece.size());
  cipher_ += piece.size();
}

bool TagCheck::holds(std::span<const std::uint8_t, 16> tag) {
  // Needed when no ciphertext was added: the associated data must still be padded before the
  // lengths.
  end_associated();
  pad_to_16(state_, cipher_);
  std::uint8_t lengths[16];
  // Both lengths go in little-endian: 300 gives 44, 1, then six zeros.
  for (int i = 0; i < 8; ++i) {
    lengths[i] = static_cast<std::uint8_t>(associated_ >> (8 * i));
    lengths[8 + i] = static_cast<std::uint8_t>(cipher_ >> (8 * i));
  }
  crypto_onetimeauth_poly1305_update(&state_, lengths, sizeof lengths);
  std::uint8_t computed[16];
  crypto_onetimeauth_poly1305_final(&state_, computed);
  return crypto_verify_16(computed, tag.data()) == 0;
}

}  // namespace zub::export_security
