#pragma once
// The checks of a sealed package made over its bytes a piece at a time, as they are
// read from its file, each answering as libsodium's one-call form does over the whole:
// the Ed25519 signature and the encrypted level's XChaCha20-Poly1305 (IETF) payload.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>

#include "zub/export_security/publisher_key.hpp"
#include "zub/export_security/sealed_package.hpp"

struct evp_md_ctx_st;

namespace zub::export_security {

// A signature checked as crypto_sign_verify_detached checks it (S below the group's
// order, R and the key not of small order), its message given in pieces.
class SignatureCheck {
 public:
  SignatureCheck(const PublicKey& key, std::span<const std::uint8_t, crypto_sign_BYTES> signature);
  ~SignatureCheck();
  SignatureCheck(const SignatureCheck&) = delete;
  SignatureCheck& operator=(const SignatureCheck&) = delete;

  void add(std::span<const std::uint8_t> piece);
  // Whether the signature holds over all that was added; asked once.
  bool holds();

 private:
  PublicKey key_;
  std::array<std::uint8_t, crypto_sign_BYTES> signature_;
  evp_md_ctx_st* hash_;  // OpenSSL's SHA-512: half again as fast as libsodium's here
};

// The payload's cipher, taken apart so that its tag is checked over pieces and any
// stretch of the plain text decrypted on its own (its block counter from its offset).
class PayloadCipher {
 public:
  PayloadCipher(const ContentKey& key, std::span<const std::uint8_t, 24> nonce);
  ~PayloadCipher();
  PayloadCipher(const PayloadCipher&) = delete;
  PayloadCipher& operator=(const PayloadCipher&) = delete;

  // The plain text's bytes [at, at + text.size()) from their cipher text, in place.
  void decrypt(std::uint64_t at, std::span<std::uint8_t> text) const;

 private:
  friend class TagCheck;
  std::array<std::uint8_t, 32> subkey_;
  std::array<std::uint8_t, 12> nonce_{};
};

// The payload's tag over the associated data and then the cipher text, each given in pieces.
class TagCheck {
 public:
  explicit TagCheck(const PayloadCipher& cipher);
  ~TagCheck();
  TagCheck(const TagCheck&) = delete;
  TagCheck& operator=(const TagCheck&) = delete;

  void add_associated(std::span<const std::uint8_t> piece);
  void add_cipher(std::span<const std::uint8_t> piece);
  // Whether `tag` is the one over all that was added; asked once.
  bool holds(std::span<const std::uint8_t, 16> tag);

 private:
  void end_associated();
  crypto_onetimeauth_poly1305_state state_;
  std::uint64_t associated_ = 0, cipher_ = 0;
  bool in_cipher_ = false;
};

}  // namespace zub::export_security
