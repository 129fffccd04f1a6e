#include "answer_guard.hpp"

#include <fmt/format.h>

namespace zub::realtime {

namespace {

struct AnswerCategory : boost::system::error_category {
  const char* name() const noexcept override { return "zub.realtime.answer"; }
  std::string message(int e) const override {
    switch (AnswerError(e)) {
      case AnswerError::header_too_large:
        return fmt::format("the answer to the handshake has a header over {} bytes", kMaxAnswerHeaderBytes);
      case AnswerError::body_too_large:
        return fmt::format("the answer to the handshake has a body over {} bytes", kMaxAnswerBodyBytes);
    }
    return "the answer to the handshake passes a limit";
  }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool names_content_length(std::string_view name) {
  while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
  constexpr std::string_view kName = "content-length";
  if (name.size() != kName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (char(name[i] | 0x20) != kName[i]) return false;
  return true;
}

// The largest run of digits in `text`, saturating: any form of a length the parser
// might take counts.
std::uint64_t largest_number(std::string_view text) {
  std::uint64_t best = 0, n = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + std::uint64_t(c - '0');
      best = std::max(best, n);
    } else {
      n = 0;
    }
  }
  return best;
}

}  // namespace

const boost::system::error_category& answer_category() {
  static const AnswerCategory category;
  return category;
}

boost::system::error_code AnswerWatch::take(std::string_view bytes) {
  if (done_) return {};
  if (!in_body_) {
    if (header_.size() > kMaxAnswerHeaderBytes) return make_error_code(AnswerError::header_too_large);
    std::size_t before = header_.size();
    header_.append(bytes.substr(0, kMaxAnswerHeaderBytes + 1 - before));
    // The end may straddle two reads.
    auto end = header_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    if (end == std::string::npos) {
      if (header_.size() > kMaxAnswerHeaderBytes) return make_error_code(AnswerError::header_too_large);
      return {};
    }
    header_.resize(end + 4);
    bytes.remove_prefix(header_.size() - before);
    if (auto ec = end_of_header()) return ec;
    if (done_) return {};
    in_body_ = true;
  }
  body_bytes_ += bytes.size();
  if (body_bytes_ > kMaxAnswerBodyBytes) return make_error_code(AnswerError::body_too_large);
  return {};
}

boost::system::error_code AnswerWatch::end_of_header() {
  std::string_view header = header_;
  // A declared length is refused before any of its body arrives; a continuation line
  // belongs to the field above it.
  bool in_length = false;
  for (std::size_t at = header.find("\r\n"); at != std::string_view::npos && at + 2 < header.size();) {
    std::size_t start = at + 2;
    std::size_t next = header.find("\r\n", start);
    std::string_view line = header.substr(start, next - start);
    if (!line.empty() && is_blank(line.front())) {
      // obs-fold: still the same field
    } else {
      auto colon = line.find(':');
      in_length = colon != std::string_view::npos && names_content_length(line.substr(0, colon));
      if (in_length) line.remove_prefix(colon + 1);
    }
    if (in_length && largest_number(line) > kMaxAnswerBodyBytes) return make_error_code(AnswerError::body_too_large);
    at = next;
  }
  // "HTTP/1.1 101 …": answers of these statuses have no body (the parser ignores a
  // length there), so what follows is no longer the answer.
  unsigned status = 0;
  if (header.size() > 12 && header.starts_with("HTTP/") && header[8] == ' ') {
    for (std::size_t i = 9; i < 12 && header[i] >= '0' && header[i] <= '9'; ++i) status = status * 10 + (header[i] - '0');
  }
  if ((status >= 100 && status < 200) || status == 204 || status == 304) done_ = true;
  return {};
}

}  // namespace zub::realtime
