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

// Case-insensitive; `lower` is in lower case.
bool contains_word(std::string_view text, std::string_view lower) {
  for (std::size_t at = 0; at + lower.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < lower.size() && char(text[at + i] | 0x20) == lower[i]) ++i;
    if (i == lower.size()) return true;
  }
  return false;
}

bool names_field(std::string_view name, std::string_view lower) {
  while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
  return name.size() == lower.size() && contains_word(name, lower);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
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
    if (done_) {
      after_ = bytes.size();
      return {};
    }
    in_body_ = true;
  }
  body_bytes_ += bytes.size();
  if (body_bytes_ > kMaxAnswerBodyBytes) return make_error_code(AnswerError::body_too_large);
  return chunked_ ? chunks(bytes) : boost::system::error_code{};
}

boost::system::error_code AnswerWatch::chunks(std::string_view bytes) {
  // A chunk's size is refused as soon as its line ends, before its data arrives. Framing
  // the parser would refuse only stops the following here; the byte count still holds.
  for (std::size_t i = 0; i < bytes.size();) {
    char c = bytes[i];
    switch (chunk_) {
      case Chunk::Size:
      case Chunk::Extension:
        ++i;
        if (c == '\n') {
          if (chunk_left_ == 0) {
            chunk_ = Chunk::Trailer;
            break;
          }
          declared_ += chunk_left_;
          if (declared_ > kMaxAnswerBodyBytes) return make_error_code(AnswerError::body_too_large);
          chunk_ = Chunk::Data;
        } else if (chunk_ == Chunk::Size && hex_digit(c) >= 0) {
          // Saturates: sixteen digits already pass any limit.
          chunk_left_ = chunk_left_ >> 56 ? UINT64_MAX >> 4 : chunk_left_ * 16 + std::uint64_t(hex_digit(c));
        } else if (c != '\r') {
          chunk_ = Chunk::Extension;
        }
        break;
      case Chunk::Data: {
        std::uint64_t k = std::min<std::uint64_t>(chunk_left_, bytes.size() - i);
        chunk_left_ -= k;
        i += std::size_t(k);
        if (chunk_left_ == 0) chunk_ = Chunk::DataEnd;
        break;
      }
      case Chunk::DataEnd:
        ++i;
        if (c == '\n') chunk_ = Chunk::Size;
        break;
      case Chunk::Trailer: return {};
    }
  }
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
      in_length = colon != std::string_view::npos && names_field(line.substr(0, colon), "content-length");
      if (colon != std::string_view::npos && names_field(line.substr(0, colon), "transfer-encoding") &&
          contains_word(line.substr(colon + 1), "chunked"))
        chunked_ = true;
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
