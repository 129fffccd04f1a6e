#pragma once
// Growable<T>: the growable array of the store. For plain data (trivially copyable
// types) it is a block grown with realloc: a large block then grows in place or by
// remapping its pages, so growing neither copies the elements nor touches fresh
// memory twice, as a vector's move into a new block does. Other types use a vector.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace zub::ecs {

namespace detail {

// A block of at least `want` bytes holding the first `used` bytes of `block` (of
// `had` bytes, null for none); `want` is raised to what the block really holds.
// Throws std::bad_alloc when memory runs out. Large blocks are mapped pages that
// grow by remapping.
void* resize_block(void* block, std::size_t used, std::size_t had, std::size_t& want);
void release_block(void* block, std::size_t had) noexcept;

template <class T>
class PlainArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PlainArray() = default;
  PlainArray(const PlainArray& o) { assign(o.data_, o.size_); }
  PlainArray(PlainArray&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), cap_(std::exchange(o.cap_, 0)) {}
  PlainArray& operator=(const PlainArray& o) {
    if (this != &o) assign(o.data_, o.size_);
    return *this;
  }
  PlainArray& operator=(PlainArray&& o) noexcept {
    if (this != &o) {
      release_block(data_, cap_ * sizeof(T));
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
      cap_ = std::exchange(o.cap_, 0);
    }
    return *this;
  }
  ~PlainArray() { release_block(data_, cap_ * sizeof(T)); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void push_back(const T& v) {
    if (size_ == cap_) grow(size_ + 1);
    ::new (static_cast<void*>(data_ + size_)) T(v);
    ++size_;
  }
  // Appends n elements copied from `from`, which lies outside this array.
  void append(const T* from, std::size_t n) {
    if (n > cap_ - size_) grow(size_ + n);
    if (n) std::memcpy(static_cast<void*>(data_ + size_), from, n * sizeof(T));
    size_ += n;
  }
  // Takes n more elements at the end, not yet written: the caller makes each in place.
  T* extend(std::size_t n) {
    if (n > cap_ - size_) grow(size_ + n);
    T* at = data_ + size_;
    size_ += n;
    return at;
  }
  void pop_back() { --size_; }
  void truncate(std::size_t n) { size_ = n < size_ ? n : size_; }
  void clear() { size_ = 0; }
  void reserve(std::size_t want) {
    if (want > cap_) reallocate(want);
  }
  void resize(std::size_t n, const T& fill) {
    if (n > cap_) grow(n);
    for (std::size_t i = size_; i < n; ++i) ::new (static_cast<void*>(data_ + i)) T(fill);
    size_ = n;
  }

 private:
  // Geometric, as a vector grows.
  void grow(std::size_t need) { reallocate(need > 2 * cap_ ? need : 2 * cap_); }
  void reallocate(std::size_t cap) {
    if (cap > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    std::size_t bytes = cap * sizeof(T);
    data_ = static_cast<T*>(resize_block(data_, size_ * sizeof(T), cap_ * sizeof(T), bytes));
    cap_ = bytes / sizeof(T);
  }
  void assign(const T* from, std::size_t n) {
    if (n > cap_) reallocate(n);
    if (n) std::memcpy(static_cast<void*>(data_), from, n * sizeof(T));
    size_ = n;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

}  // namespace detail

template <class T>
using Growable = std::conditional_t<std::is_trivially_copyable_v<T> && std::is_copy_constructible_v<T> &&
                                        alignof(T) <= alignof(std::max_align_t),
                                    detail::PlainArray<T>, std::vector<T>>;

}  // namespace zub::ecs
