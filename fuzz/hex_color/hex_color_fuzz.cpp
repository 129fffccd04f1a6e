// Colour attribute texts of interface documents: a colour is read only from "#" and
// six or eight hex digits, and its channels never exceed its alpha (premultiplied);
// writing the opaque ones back as hex gives the same text in lower case.

#include <cctype>
#include <string>

#include "fuzz_check.hpp"
#include "zub/editor/ui/widgets.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto colour = editor::ui::parse_hex_color(text);
  if (!colour) return 0;
  fuzz::check(text.size() == 7 || text.size() == 9, "a colour from a text of another length", text);
  fuzz::check(colour->r <= colour->a && colour->g <= colour->a && colour->b <= colour->a,
              "a channel above its alpha", text);
  if (colour->a == 255 && text.size() == 7) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string back = editor::ui::colour_hex_text({colour->r, colour->g, colour->b, colour->a});
    fuzz::check(back == lower, "the colour does not write back to its text", text);
  }
  return 0;
}
