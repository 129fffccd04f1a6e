// An exporter's output cut into lines as the job's readers cut it, with pieces made
// small so long lines are cut often, and each line masked as the runner masks it.
// Every byte but the line ends arrives in order; a piece is never empty, never longer
// than its size and, from UTF-8 output, is UTF-8; no cut splits a secret that cannot
// overlap itself; a line masked in pieces reads as the whole line masked and no
// masked piece holds the secret but where a mark spells it.
//
// Bytes 0 to 2 give the piece size (8 to 71), the secret's length (4 to half a piece)
// and the size of the reads (1 to 64); the secret is the input's last bytes, made
// printable ASCII as a sign-in token is; the rest is the output.
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/hook_host/job_threads.hpp"
#include "zub/hook/protocol.hpp"

using namespace zub;

namespace {

std::string without_line_ends(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

struct Line {
  std::string raw;                  // the pieces joined
  std::string masked;               // the masked pieces joined
  std::vector<std::size_t> cuts;    // where in `raw` one piece ended and the next began
};

// A secret whose occurrences can never overlap: no proper beginning of it is also its end.
bool without_border(std::string_view secret) {
  for (std::size_t k = 1; k < secret.size(); ++k)
    if (secret.substr(0, k) == secret.substr(secret.size() - k)) return false;
  return true;
}

// Whether a cut falls inside an occurrence of the secret.
bool splits(const Line& line, std::string_view secret) {
  for (std::size_t at = line.raw.find(secret); at != std::string::npos; at = line.raw.find(secret, at + 1))
    for (std::size_t cut : line.cuts)
      if (cut > at && cut < at + secret.size()) return true;
  return false;
}

// Whether text[at, at + size) overlaps a mark: "***", or the space before one.
bool touches_mark(std::string_view text, std::size_t at, std::size_t size) {
  for (std::size_t i = at >= 3 ? at - 3 : 0; i <= at + size && i + 3 <= text.size(); ++i) {
    if (text.substr(i, 3) != "***") continue;
    const std::size_t from = i > 0 && text[i - 1] == ' ' ? i - 1 : i;
    if (from < at + size && i + 3 > at) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 8 + data[0] % 64;
  const std::size_t secret_size = 4 + data[1] % (piece / 2 - 3);
  const std::size_t read_size = 1 + data[2] % 64;
  std::string_view rest = fuzz::as_text(data + 3, size - 3);
  if (rest.size() < secret_size) return 0;
  std::string secret(rest.substr(rest.size() - secret_size));
  for (char& c : secret)
    if (c < ' ' || c > '~') c = static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
  const std::string_view output = rest.substr(0, rest.size() - secret_size);
  const std::vector<std::string> secrets{secret};

  editor::ExporterLineSplitter splitter(secrets, piece);
  hook::LinePieceMasker masker;
  std::string arrived;
  std::vector<Line> lines(1);
  const bool utf8 = is_valid_utf8(output);
  auto take = [&](std::string text, bool continues) {
    if (continues) {
      fuzz::check(!text.empty(), "an empty piece", text);
      fuzz::check(text.size() <= piece, "a piece longer than its size", text);
    }
    if (utf8) fuzz::check(is_valid_utf8(text), "a piece of UTF-8 output is not UTF-8", text);
    arrived += text;
    if (auto masked = masker.mask(text, continues, secrets)) {
      // A mark can spell the secret with the text beside it ("*aaa" in "*aaaaaa" masks
      // to "***aaa", "is: " after a cut "is:" + " ***"), which shows nothing of it;
      // every other occurrence is a leak.
      for (std::size_t at = masked->find(secret); at != std::string::npos; at = masked->find(secret, at + 1))
        fuzz::check(touches_mark(*masked, at, secret.size()), "a masked piece holds the secret", *masked);
      lines.back().masked += *masked;
    }
    lines.back().raw += text;
    if (continues) lines.back().cuts.push_back(lines.back().raw.size());
    else lines.emplace_back();
    return true;
  };
  for (std::size_t at = 0; at < output.size(); at += read_size) splitter.feed(output.substr(at, read_size), take);
  if (auto last = splitter.finish()) take(std::move(*last), false);

  fuzz::check(without_line_ends(arrived) == without_line_ends(output), "the output's bytes changed on their way", arrived);
  for (const Line& line : lines) {
    // Occurrences that overlap each other (a run of "aaaa") can leave no place to
    // cut; a token's cannot.
    const bool split = splits(line, secret);
    if (without_border(secret)) fuzz::check(!split, "a cut splits the secret", line.raw);
    if (!split)
      fuzz::check(line.masked == hook::mask_protocol_line(line.raw, secrets), "a line masked in pieces reads otherwise",
                  line.raw);
  }
  return 0;
}
