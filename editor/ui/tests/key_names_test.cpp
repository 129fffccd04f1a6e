/*
 * Checks the mapping from SDL keys to key names and back. sdl_key_name takes both a keycode and a
 * scancode, since some names follow the layout and others the position, and gives nothing for a
 * key without a name. One test sweeps SDL's keys and compares the names found with a vocabulary
 * written out here; the last turns names back into scancodes.
 */
#include "zub/editor/ui/key_names.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zub/editor/controls.hpp"

namespace zub::editor::ui {
namespace {

TEST(KeyNames, SdlKeysByName) {
  struct Case {
    SDL_Keycode key;
    SDL_Scancode scancode;
    const char* name;
  };
  // Names are not unique to a key: Return and the keypad's Enter share one, and the keypad's 7 is
  // plain "7". The last two rows have a keycode and scancode that disagree, to show which one
  // decides.
  const Case cases[] = {
      {SDLK_s, SDL_SCANCODE_S, "S"},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, "Down"},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, "Enter"},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, "Enter"},
      {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, "Backtick"},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, "7"},
      {SDLK_F24, SDL_SCANCODE_F24, "F24"},
      {SDLK_F12, SDL_SCANCODE_F12, "F12"},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, "Quote"},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, "ControlLeft"},
      {SDLK_RGUI, SDL_SCANCODE_RGUI, "SuperRight"},
      {SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, "BrowserBack"},
      {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},  // by position
      {SDLK_z, SDL_SCANCODE_Y, "Z"},                                // by layout (German keyboard)
  };
  for (const Case& c : cases) EXPECT_EQ(sdl_key_name(c.key, c.scancode), c.name) << c.name;
  EXPECT_FALSE(sdl_key_name(SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY));
  EXPECT_FALSE(sdl_key_name(SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP));
}

// Every name a key produces is a controls.toml name, and every name but F25 to F35
// (which SDL lacks) comes from some key.
TEST(KeyNames, CoverTheControlsVocabulary) {
  std::set<std::string> produced;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    auto code = static_cast<SDL_Scancode>(sc);
    // SDL_SCANCODE_TO_KEYCODE sets a mask bit, which gives the real keycode only for keys without
    // a character. SDLK_s is the character itself, so the next loop is needed as well.
    if (auto n = sdl_key_name(SDL_SCANCODE_TO_KEYCODE(code), code)) produced.emplace(*n);
  }
  // With no scancode to go by, the name has to come from the character alone. This reaches shifted
  // ones such as the colon, which have no position of their own on a US keyboard.
  for (SDL_Keycode k = 0; k < 128; ++k)
    if (auto n = sdl_key_name(k, SDL_SCANCODE_UNKNOWN)) produced.emplace(*n);
  for (const std::string& n : produced) EXPECT_TRUE(is_key_name(n)) << n;

  const char* named[] = {"Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert",
                         "Delete", "Home", "End", "PageUp", "PageDown", "Copy", "Cut", "Paste", "Colon", "Comma",
                         "Backslash", "Slash", "Pipe", "Questionmark", "Exclamationmark", "OpenBracket",
                         "CloseBracket", "OpenCurlyBracket", "CloseCurlyBracket", "Backtick", "Minus", "Period",
                         "Plus", "Equals", "Semicolon", "Quote", "BrowserBack", "ShiftLeft", "ShiftRight",
                         "ControlLeft", "ControlRight", "AltLeft", "AltRight", "SuperLeft", "SuperRight",
                         "IntlBackslash"};
  std::set<std::string> vocabulary(std::begin(named), std::end(named));
  for (char c = '0'; c <= '9'; ++c) vocabulary.emplace(1, c);
  for (char c = 'A'; c <= 'Z'; ++c) vocabulary.emplace(1, c);
  for (int f = 1; f <= 24; ++f) vocabulary.emplace("F" + std::to_string(f));
  // The list has 46 names; 10 digits, 26 letters and F1 to F24 bring it to 106. The other 11 are
  // F25 to F35.
  EXPECT_EQ(vocabulary.size() + 11, 117u);
  for (const std::string& n : vocabulary) EXPECT_TRUE(produced.count(n)) << n;
  // The loop above found the whole vocabulary among the produced names, so equal sizes mean that
  // no key gives a name outside it.
  EXPECT_EQ(produced.size(), vocabulary.size());
  EXPECT_TRUE(is_key_name("F35"));
  EXPECT_FALSE(produced.count("F25"));
}

TEST(KeyNames, PositionsOfNamedKeys) {
  // Where several keys share a name, one position is chosen: the main Return key here and the
  // upper row for digits, not the keypad.
  EXPECT_EQ(key_name_scancode("Enter"), SDL_SCANCODE_RETURN);
  EXPECT_EQ(key_name_scancode("S"), SDL_SCANCODE_S);
  EXPECT_EQ(key_name_scancode("0"), SDL_SCANCODE_0);
  EXPECT_EQ(key_name_scancode("7"), SDL_SCANCODE_7);
  EXPECT_EQ(key_name_scancode("F13"), SDL_SCANCODE_F13);
  // On a US keyboard the main plus is a shifted character, so the keypad's own plus key stands for
  // it.
  EXPECT_EQ(key_name_scancode("Plus"), SDL_SCANCODE_KP_PLUS);
  EXPECT_FALSE(key_name_scancode("Colon"));  // a shifted character on a US keyboard
  EXPECT_FALSE(key_name_scancode("F30"));
}

}  // namespace
}  // namespace zub::editor::ui
