#include "zub/x/error.hpp"

#include <fmt/format.h>

namespace zub::x {

std::string fmt_x_error(const XError& e) {
  std::string out;
  if (!e.file.empty()) out = e.file + ":";
  if (e.line == 0) return out + " " + e.message;
  if (e.column == 0) return out + fmt::format("{}: {}", e.line, e.message);
  return out + fmt::format("{}:{}: {}", e.line, e.column, e.message);
}

}  // namespace zub::x
