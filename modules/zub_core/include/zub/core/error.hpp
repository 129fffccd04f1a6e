#pragma once
// Failures are values: an Error is a message with an optional chain of causes.
// Result<T> is std::expected<T, Error> plus .context(), which puts a caller's
// line in front of the chain ("reading scene: file not found").

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace zub {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  // The message of this link alone.
  const std::string& message() const { return message_; }
  // The next link, or null at the end of the chain.
  const Error* cause() const { return cause_.get(); }
  // The innermost link of the chain.
  const Error& root_cause() const {
    const Error* e = this;
    while (e->cause_) e = e->cause_.get();
    return *e;
  }

  // A new error whose message is `line` and whose cause is this error.
  Error context(std::string line) const& { return Error(std::move(line), *this); }
  Error context(std::string line) && { return Error(std::move(line), std::move(*this)); }

  // The whole chain on one line: "a: b: c".
  std::string chain() const {
    std::string out = message_;
    for (const Error* e = cause_.get(); e; e = e->cause_.get()) {
      out += ": ";
      out += e->message_;
    }
    return out;
  }

  friend bool operator==(const Error& a, const Error& b) { return a.chain() == b.chain(); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
class Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result(Base b) : Base(std::move(b)) {}

  // On failure, wraps the error with a context line; a success passes through.
  Result context(std::string line) && {
    if (!this->has_value()) return std::unexpected(std::move(this->error()).context(std::move(line)));
    return std::move(*this);
  }
  template <class F>
  Result with_context(F&& make_line) && {
    if (!this->has_value()) return std::unexpected(std::move(this->error()).context(make_line()));
    return std::move(*this);
  }
};

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

template <class... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected(Error(fmt::format(f, std::forward<Args>(args)...)));
}

}  // namespace zub

template <>
struct fmt::formatter<zub::Error> : fmt::formatter<std::string_view> {
  auto format(const zub::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.chain(), ctx);
  }
};
