/*
 * Holds the fixed list of chat modes built into the program. The vector is made anew at each call,
 * so a caller owns its copy and may change it.
 */
#include "zub/quib/modes.hpp"

namespace zub::quib {

std::vector<ModeInfo> quib_builtin_modes() {
  // Entries are filled by position: id, name, tagline, mood, greeting, examples. The emoji are
  // spelled as UTF-8 bytes, and the character after such an escape must not be a hex digit, or the
  // compiler would read it as part of the escape.
  return {
      {"buddy", "Buddy", "Chat about anything in your game", "happy",
       "Hi! I'm Quib \xF0\x9F\x90\xBE Ask me anything about your game.",
       {"How do I make a door open when the player gets close?"}},
      {"fetch", "Fetch", "Fetches you a ready-to-use x script", "fetch",
       "Throw me an idea and I'll fetch you a script! \xF0\x9F\x90\xBE",
       {"A player that moves with WASD and jumps with Space"}},
      {"sniff", "Sniff", "Sniffs out bugs and explains errors", "sniff",
       "*sniff sniff* Paste the error or the script and I'll track it down \xF0\x9F\x94\x8D",
       {"My object falls through the floor"}},
      {"dig", "Dig", "Digs up a Diagram: visual logic, no code", "dig",
       "Ooh, let me dig! \xE2\x9C\xA8 Describe what should happen and I'll build a Diagram.",
       {"When the player touches this, turn it green and float up"}},
      {"zoomies", "Zoomies", "Zooms through game ideas with you", "zoomies",
       "ZOOMIES TIME! \xE2\x9A\xA1 What kind of game are you dreaming about?",
       {"Give me 5 tiny game ideas I can build in a weekend"}},
      {"sit", "Sit & Learn", "A patient teacher, one step at a time", "sit",
       "*sits nicely* Ready to learn together! \xF0\x9F\x8E\x93", {"Teach me x scripting from zero"}},
  };
}

}  // namespace zub::quib
