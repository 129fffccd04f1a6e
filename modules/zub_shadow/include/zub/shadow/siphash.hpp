#pragma once
// SipHash-1-3 with both keys zero, fed incrementally; the frame-to-frame cache
// keys of the shadow volumes.

#include <cstdint>
#include <cstring>

namespace zub::shadow {

class SipHasher13 {
 public:
  void write(const void* data, size_t size);
  void write_u8(uint8_t v) { write(&v, 1); }
  void write_u32(uint32_t v) { write(&v, 4); }  // little-endian hosts only
  void write_u64(uint64_t v) { write(&v, 8); }
  void write_f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    write_u32(bits);
  }
  uint64_t finish() const;

 private:
  uint64_t v0_ = 0x736f6d6570736575ull, v1_ = 0x646f72616e646f6dull, v2_ = 0x6c7967656e657261ull,
           v3_ = 0x7465646279746573ull;
  uint64_t tail_ = 0;
  uint32_t ntail_ = 0;
  uint64_t length_ = 0;
  void compress(uint64_t m);
};

}  // namespace zub::shadow
