// The settings folder's native trust file: whatever it reads as is written back as a
// text that reads as the same record; and the decision that lets native code run
// trusts a Torvel only through an entry kept for that very id, with that very key or
// that package digest (its letters in either case): never through a near spelling of
// the id, another Torvel's key or digest, or a digest one letter off.

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/torvel/native_trust.hpp"

using namespace zub;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// What the decision must say, from the record itself.
bool should_hold(const torvel::NativeTrust& trust, std::string_view id, std::string_view key, std::string_view digest) {
  for (const auto& k : trust.keys)
    if (k.torvel == id && k.public_key == key) return true;
  for (const auto& p : trust.packages)
    if (p.torvel == id && same_letters(p.sha256, digest)) return true;
  return false;
}

// The text with one change: a byte flipped at `at`, a byte added, or the last one dropped.
std::vector<std::string> near_spellings(const std::string& text) {
  std::vector<std::string> out{text + "x", text + '\0'};
  if (!text.empty()) {
    out.push_back(text.substr(0, text.size() - 1));
    std::string flipped = text;
    flipped[0] = static_cast<char>(flipped[0] ^ 0x20);
    out.push_back(flipped);
    flipped = text;
    flipped.back() = static_cast<char>(flipped.back() ^ 0x01);
    out.push_back(flipped);
  }
  return out;
}

void check_decision(const torvel::NativeTrust& trust, const std::string& id, const std::string& key,
                    const std::string& digest) {
  const bool holds = torvel::native_trust_holds(trust, id, key, digest);
  fuzz::check(holds == should_hold(trust, id, key, digest), holds ? "native code trusted without an entry for it"
                                                                   : "native code refused although an entry holds it",
              id + " / " + key + " / " + digest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (!is_valid_utf8(text)) return 0;  // the file reader refuses it before
  auto trust = torvel::read_native_trust_text(text);
  if (!trust) return 0;
  const std::string again = torvel::native_trust_text(*trust);
  auto back = torvel::read_native_trust_text(again);
  fuzz::check(back && *back == *trust, "the trust file does not read back as written", again);

  // Every entry, asked for as kept and one step to the side of each of its parts.
  std::vector<std::string> ids;
  for (const auto& k : trust->keys) ids.push_back(k.torvel);
  for (const auto& p : trust->packages) ids.push_back(p.torvel);
  for (const auto& k : trust->keys) {
    check_decision(*trust, k.torvel, k.public_key, "");
    for (const std::string& id : near_spellings(k.torvel)) check_decision(*trust, id, k.public_key, "");
    for (const std::string& key : near_spellings(k.public_key)) check_decision(*trust, k.torvel, key, "");
    for (const std::string& id : ids) check_decision(*trust, id, k.public_key, k.public_key);
  }
  for (const auto& p : trust->packages) {
    std::string shouted = p.sha256;
    for (char& c : shouted) c = upper(c);
    check_decision(*trust, p.torvel, "", shouted);
    for (const std::string& id : near_spellings(p.torvel)) check_decision(*trust, id, "", p.sha256);
    for (const std::string& digest : near_spellings(p.sha256)) check_decision(*trust, p.torvel, "", digest);
    for (const std::string& id : ids) check_decision(*trust, id, p.sha256, p.sha256);
  }
  return 0;
}
