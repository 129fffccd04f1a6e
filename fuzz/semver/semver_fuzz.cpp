// Version texts from the Torvel registry: a parsed version writes back to exactly its
// text, and the order is total and agrees with equality. Two versions cut from the
// input are compared both ways.

#include "fuzz_check.hpp"
#include "zub/editor/semver.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  std::size_t cut = text.find('\n');
  std::string_view first = text.substr(0, cut);
  std::string_view second = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);

  auto a = editor::parse_semver(first);
  auto b = editor::parse_semver(second);
  if (a) fuzz::check(editor::to_string(*a) == first, "a version does not write back to its text", first);
  if (b) fuzz::check(editor::to_string(*b) == second, "a version does not write back to its text", second);
  editor::SemVer x = a.value_or(editor::SemVer{}), y = b.value_or(editor::SemVer{});
  auto xy = x <=> y, yx = y <=> x;
  fuzz::check((xy == 0) == (x == y), "order and equality disagree", text);
  fuzz::check((xy < 0) == (yx > 0) && (xy == 0) == (yx == 0), "order is not antisymmetric", text);
  fuzz::check(editor::semver_precedence(x, y) <= 0 || xy > 0, "build parts overrode precedence", text);
  return 0;
}
