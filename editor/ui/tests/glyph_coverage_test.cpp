// Every character the editor draws from its own texts has a glyph in every baked face
// and size: the string literals of the editor's and the engine's sources (escapes
// decoded, adjacent literals joined) and what simplify_emoji puts in place of an emoji.
// A character without one is drawn as the fallback "?". Then texts drawn through frames
// of the toolkit: no glyph of them is the fallback one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "zub/core/text.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/drawn_glyphs.hpp"
#include "zub/editor/ui/markdown.hpp"
#include "zub/editor/ui/status_toast.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {
namespace {

namespace fs = std::filesystem;

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A small C++ lexer: the bytes of every string literal, adjacent ones joined as the
// compiler joins them (a character may be split across two of them).
class Literals {
 public:
  explicit Literals(std::string_view src) : s_(src) {}

  std::vector<std::string> all() {
    std::vector<std::string> out;
    while (i_ < s_.size()) {
      if (skip_comment()) continue;
      const char c = s_[i_];
      if (c == '\'') {
        // A digit separator (1'000) follows a digit; a character literal does not.
        if (i_ > 0 && identifier_char(s_[i_ - 1]) && !prefix_before(i_)) ++i_;
        else skip_char_literal();
        continue;
      }
      if (c == '"') {
        std::string joined;
        while (i_ < s_.size() && s_[i_] == '"') {
          joined += literal();
          std::size_t save = i_;
          skip_space_and_comments();
          skip_prefix();
          if (i_ >= s_.size() || s_[i_] != '"') i_ = save;
        }
        out.push_back(std::move(joined));
        continue;
      }
      ++i_;
    }
    return out;
  }

 private:
  // u8, u, U, L or R just before position `at`, as a literal's prefix.
  bool prefix_before(std::size_t at) const {
    std::size_t b = at;
    while (b > 0 && identifier_char(s_[b - 1])) --b;
    const std::string_view word = s_.substr(b, at - b);
    return word == "u8" || word == "u" || word == "U" || word == "L" || word == "R" || word == "u8R" ||
           word == "uR" || word == "UR" || word == "LR";
  }
  bool skip_comment() {
    if (s_.substr(i_, 2) == "//") {
      i_ = s_.find('\n', i_);
      if (i_ == std::string_view::npos) i_ = s_.size();
      return true;
    }
    if (s_.substr(i_, 2) == "/*") {
      i_ = s_.find("*/", i_ + 2);
      i_ = i_ == std::string_view::npos ? s_.size() : i_ + 2;
      return true;
    }
    return false;
  }
  void skip_space_and_comments() {
    while (i_ < s_.size()) {
      if (skip_comment()) continue;
      if (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r') {
        ++i_;
        continue;
      }
      return;
    }
  }
  void skip_prefix() {
    std::size_t b = i_;
    while (b < s_.size() && identifier_char(s_[b])) ++b;
    if (b < s_.size() && s_[b] == '"' && prefix_before(b)) i_ = b;
  }
  void skip_char_literal() {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\n') i_ += s_[i_] == '\\' ? 2 : 1;
    ++i_;
  }
  // The literal starting at the quote under i_, its escapes decoded; i_ goes past it.
  std::string literal() {
    std::string out;
    const bool raw = i_ > 0 && s_[i_ - 1] == 'R' && prefix_before(i_);
    ++i_;
    if (raw) {
      const std::size_t open = s_.find('(', i_);
      const std::string close = ")" + std::string(s_.substr(i_, open - i_)) + "\"";
      const std::size_t end = s_.find(close, open);
      out = s_.substr(open + 1, end - open - 1);
      i_ = end + close.size();
      return out;
    }
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] != '\\') {
        out += s_[i_++];
        continue;
      }
      const char e = s_[i_ + 1];
      i_ += 2;
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'x': {
          unsigned v = 0;
          while (i_ < s_.size() && hex_value(s_[i_]) >= 0) v = v * 16 + static_cast<unsigned>(hex_value(s_[i_++]));
          out += static_cast<char>(v & 0xFF);
          break;
        }
        case 'u':
        case 'U': {
          char32_t v = 0;
          for (int k = 0; k < (e == 'u' ? 4 : 8); ++k) v = v * 16 + static_cast<char32_t>(hex_value(s_[i_++]));
          append_utf8(out, v);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            unsigned v = static_cast<unsigned>(e - '0');
            for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
              v = v * 8 + static_cast<unsigned>(s_[i_++] - '0');
            out += static_cast<char>(v & 0xFF);
          } else {
            out += e;  // \" \' \\ \?
          }
      }
    }
    ++i_;
    return out;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// Each character of the texts with one place it came from.
using Wanted = std::map<char32_t, std::string>;

void add_characters(Wanted& wanted, std::string_view text, const std::string& from) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = decode_utf8(text, at);
    at += c.size;
    // A byte that is no character on its own (bytes a test or a parser looks for), or a
    // line break or tab: they lay out, they are not drawn.
    if (c.code < 0x20 || c.code == 0x7F) continue;
    wanted.emplace(static_cast<char32_t>(c.code), from);
  }
}

// Characters that lay out as blank space or as nothing: the engine's sources hold them
// as data (the script lexer's white space, a byte order mark to pass over), never as
// text to draw. The editor's own ones (the code span's thin space) are still checked.
bool white_space(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The string literals of the sources under `folder` (tests left out: they hold odd texts
// on purpose).
void add_characters_of_sources(Wanted& wanted, const fs::path& folder, bool skip_white_space) {
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZUB_SOURCE_DIR) / folder)) {
    const fs::path& path = entry.path();
    const fs::path ext = path.extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".inl")) continue;
    if (path.string().find("/tests/") != std::string::npos) continue;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = fs::relative(path, ZUB_SOURCE_DIR).string();
    Wanted found;
    for (const std::string& literal : Literals(text).all()) add_characters(found, literal, from);
    for (const auto& [c, where] : found)
      if (!skip_white_space || !white_space(c)) wanted.emplace(c, where);
  }
}

// The editor's texts and the engine's (names, operators and messages the editor shows).
Wanted characters_of_editor_sources() {
  Wanted wanted;
  add_characters_of_sources(wanted, "editor", false);
  add_characters_of_sources(wanted, "modules", true);
  return wanted;
}

// What simplify_emoji writes in place of the characters it changes.
Wanted simplify_emoji_outputs() {
  Wanted wanted;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string in;
    append_utf8(in, c);
    const std::string out = simplify_emoji(in);
    if (out != in) add_characters(wanted, out, "simplify_emoji");
  }
  return wanted;
}

TEST(GlyphCoverage, TheLexerReadsLiteralsAsTheCompilerDoes) {
  const std::string src =
      "a = \"\\xE2\\x80\" \"\\x94\"; // \"not \xE2\x88\x9E\"\n/* \"no\" */ b = u8\"\xE2\x89\xA0\"; c = '\"'; d = 1'000;\n"
      "e = R\"x(raw \\n \")x\"; f = \"\\u2212\\U0001F60A\\101\\n\";";
  const std::vector<std::string> got = Literals(src).all();
  EXPECT_EQ(got, (std::vector<std::string>{"\xE2\x80\x94", "\xE2\x89\xA0", "raw \\n \"",
                                           "\xE2\x88\x92\xF0\x9F\x98\x8A" "A\n"}));
}

TEST(GlyphCoverage, EveryCharacterOfTheEditorsOwnTextsHasAGlyphInEveryFace) {
  testing::UiHarness h;
  install_fonts(1.0f);
  Wanted wanted = characters_of_editor_sources();
  ASSERT_GT(wanted.size(), 100u);  // the lexer found the editor's texts
  for (const auto& [c, from] : simplify_emoji_outputs()) wanted.emplace(c, from);
  for (const BakedSize& size : baked_sizes()) {
    ImFont* f = font(size.family, size.points);
    ASSERT_NE(f, nullptr);
    for (const auto& [c, from] : wanted) {
      const char32_t drawn = drawn_code_point(c);
      const ImFontGlyph* g = drawn <= 0xFFFF ? f->FindGlyphNoFallback(static_cast<ImWchar>(drawn)) : nullptr;
      EXPECT_NE(g, nullptr) << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c) << " (" << from
                            << ") has no glyph in face " << static_cast<int>(size.family) << " at "
                            << size.points << " points";
    }
  }
}

// Texts drawn through the toolkit's labels, the Markdown view and the status notice, as
// the editor draws them: the code span's thin spaces, the emoji simplify_emoji puts in
// place of another and icons above U+FFFF each get their own glyph, not the fallback one.
TEST(GlyphCoverage, TextsAreDrawnWithTheirOwnGlyphs) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    std::size_t fallbacks;
  } cases[] = {
      {"a Markdown code span", [] { render_markdown("Call `spin()` now"); }, 0},
      {"a Markdown emoji", [] { render_markdown("Done \xF0\x9F\x98\x80 and **bold \xF0\x9F\x98\x8A**"); }, 0},
      {"operators and an alpha note", [] { label("\xE2\x89\xA0 \xE2\x89\xA4 \xE2\x89\xA5 \xE2\x88\x92 \xE2\x88\x9E \xCE\xB1 50%"); }, 0},
      {"an icon above U+FFFF", [] { label("\xF0\x9F\x93\x82 Open folder"); }, 0},
      {"a status notice", [] { status_toast_contents("Quib fetched sprites/a.png \xF0\x9F\x90\xBE"); }, 0},
      // What the check itself finds: a character no face has.
      {"a character without a glyph", [] { label("\xE0\xB8\x81"); }, 1},
  };
  testing::UiHarness h;
  install_fonts(1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 2; ++i)
      h.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 300});
        ImGui::Begin("texts", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        c.draw();
        ImGui::End();
      });
    EXPECT_EQ(testing::fallback_glyphs_drawn().size(), c.fallbacks);
  }
}

}  // namespace
}  // namespace zub::editor::ui
