#pragma once
// The one error value of the x language: the lexer, the parser and the
// interpreter all report an XError. The front end fills message, line and
// column and leaves `file` empty; whoever knows the script's path fills it.

#include <cstdint>
#include <expected>
#include <string>

namespace zub::x {

struct XError {
  std::string message;
  std::string file;          // empty: no file known
  std::uint32_t line = 0;    // from 1; 0: no line
  std::uint32_t column = 0;  // from 1; 0: no column

  friend bool operator==(const XError&, const XError&) = default;
};

template <class T>
using XResult = std::expected<T, XError>;

// "file:line:col: message", dropping the parts that are not set:
// "file:line: message" without a column, "file: message" without a line.
std::string fmt_x_error(const XError& error);

// An error at a position, file left empty.
inline std::unexpected<XError> x_fail(std::string message, std::uint32_t line, std::uint32_t column) {
  return std::unexpected(XError{std::move(message), {}, line, column});
}

}  // namespace zub::x
