/*
 * Computes a 64-bit SipHash-1-3 over bytes fed in pieces: write() gathers them into 8-byte words
 * for compress(), and finish() closes the hash.
 */
#include "zub/shadow/siphash.hpp"

namespace zub::shadow {

namespace {
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
inline void round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}
}  // namespace

// One round per word is the "1" of the name; the three rounds in finish() are the "3".
void SipHasher13::compress(uint64_t m) {
  v3_ ^= m;
  round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::write(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  length_ += size;
  size_t i = 0;
  // Top up a partial word first, then whole little-endian words.
  while (ntail_ != 0 && i < size) {
    tail_ |= uint64_t{bytes[i++]} << (8 * ntail_);
    if (++ntail_ == 8) {
      compress(tail_);
      tail_ = 0;
      ntail_ = 0;
    }
  }
  // Here either the tail is empty or the input is used up, so whole words never overtake pending
  // bytes.
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);  // little-endian hosts only, as the writers above
    compress(word);
  }
  for (; i < size; ++i) tail_ |= uint64_t{bytes[i]} << (8 * ntail_++);
}

uint64_t SipHasher13::finish() const {
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // At most 7 bytes are pending, so the top byte is free for the length modulo 256.
  uint64_t b = (length_ & 0xff) << 56 | tail_;
  v3 ^= b;
  round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace zub::shadow
