#pragma once
// A document's text and its generation: a number no other text or version of this one
// has had in this run, taken anew by every write. A view that keeps something made from
// the text (where its lines start) knows it by the generation alone, exactly and without
// reading the text, however the text was replaced.
//
//   DocumentText doc = std::string("a\nb");
//   doc = read_file();                                  // a new generation
//   doc.change([](std::string& s) { s += "\n"; return true; });

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zub {

class DocumentText {
 public:
  DocumentText() = default;
  DocumentText(std::string text) : text_(std::move(text)), generation_(next_generation()) {}
  // A copy holds the same text, so it keeps the generation.
  DocumentText(const DocumentText&) = default;
  DocumentText& operator=(const DocumentText&) = default;
  DocumentText(DocumentText&& other) noexcept
      : text_(std::move(other.text_)), generation_(std::exchange(other.generation_, next_generation())) {
    other.text_.clear();
  }
  DocumentText& operator=(DocumentText&& other) noexcept {
    if (this != &other) {
      text_ = std::move(other.text_);
      generation_ = std::exchange(other.generation_, next_generation());
      other.text_.clear();
    }
    return *this;
  }
  DocumentText& operator=(std::string text) {
    text_ = std::move(text);
    generation_ = next_generation();
    return *this;
  }

  DocumentText& operator+=(std::string_view more) {
    text_ += more;
    generation_ = next_generation();
    return *this;
  }

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }
  operator std::string_view() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  const char* data() const { return text_.data(); }
  std::uint64_t generation() const { return generation_; }

  // Writes through `write`, which says whether it changed the text; a change takes a
  // new generation. What `write` returns is returned.
  template <class Write>
  bool change(Write&& write) {
    const bool changed = std::forward<Write>(write)(text_);
    if (changed) generation_ = next_generation();
    return changed;
  }

  friend bool operator==(const DocumentText& a, const DocumentText& b) { return a.text_ == b.text_; }
  template <class Text>
    requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, DocumentText>)
  friend bool operator==(const DocumentText& a, const Text& b) {
    return a.text_ == std::string_view(b);
  }

 private:
  static std::uint64_t next_generation() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  std::string text_;
  std::uint64_t generation_ = 0;  // the empty text's
};

}  // namespace zub
