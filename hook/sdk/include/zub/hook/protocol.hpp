#pragma once
// The Hook protocol: what an exporter prints, line by line, and how the editor turns
// each line into one event; and the masking of secrets in what the editor shows and
// keeps of that output.
//
//   hook::Event e = hook::parse_hook_output_line(line);   // never fails
//   if (auto* log = std::get_if<hook::LogEvent>(&e)) log->line = hook::mask_protocol_line(log->line, secrets);

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/hook/manifest.hpp"

namespace zub::hook {

enum class NeedKind : std::uint8_t { SignIn, Authorization, Tool };

struct ProgressEvent {
  std::string message;
  std::optional<float> fraction;
  friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;
};

struct LogEvent {
  std::string line;
  friend bool operator==(const LogEvent&, const LogEvent&) = default;
};

struct CheckEvent {
  std::string id;
  std::string section;
  std::string label;
  CheckStatus status = CheckStatus::Ready;
  std::string detail;
  Fulfilment fulfilment = Fulfilment::Local;
  std::optional<std::string> field;
  std::optional<std::string> url;
  friend bool operator==(const CheckEvent&, const CheckEvent&) = default;
};

struct ArtifactEvent {
  std::string label;
  std::filesystem::path path;
  friend bool operator==(const ArtifactEvent&, const ArtifactEvent&) = default;
};

struct NeedEvent {
  NeedKind need = NeedKind::SignIn;
  std::string message;
  std::optional<std::string> url;
  friend bool operator==(const NeedEvent&, const NeedEvent&) = default;
};

struct ResultEvent {
  bool ok = false;
  std::string message;
  std::string details;
  std::optional<std::string> platform_build;
  std::optional<std::string> url;
  friend bool operator==(const ResultEvent&, const ResultEvent&) = default;
};

// The alternatives in the order of their "type" names: progress, log, check,
// artifact, need, result.
using Event = std::variant<ProgressEvent, LogEvent, CheckEvent, ArtifactEvent, NeedEvent, ResultEvent>;

// The lower-case texts of the enumerations ("needs-attention", "official-api", "sign-in").
std::string_view check_status_name(CheckStatus status);
std::string_view fulfilment_name(Fulfilment fulfilment);
std::string_view need_kind_name(NeedKind need);

// One event from the JSON text of a line: exactly one object (127 levels deep at
// most), "type" anywhere in it, unknown members skipped, a listed member twice
// refused; nothing but JSON white space after it.
Result<Event> parse_hook_event(std::string_view text);

// A line of standard output: the event its trimmed text reads as when that begins
// with "{", else a log event holding the line without its trailing white space.
Event parse_hook_output_line(std::string_view line);

// Known values shorter than this are left in the text.
inline constexpr std::size_t min_masked_secret_bytes = 4;

// The line with every known value of 4 bytes or more replaced by "***", then cut
// after the ':' or '=' that follows the first-starting key word ("password",
// "passwd", "token", "secret", "authcode", "auth_code", "guard code"), with " ***"
// put after the cut.
std::string mask_protocol_line(std::string_view line, std::span<const std::string> secrets);

// Masks a line that reaches the host in pieces (a line too long to be passed whole)
// as mask_protocol_line masks the whole line: the known values in each piece (the
// cutter keeps each of them whole in one piece), and the key-word rule across the
// pieces, so that all that follows the separator after the first key word is gone,
// in whichever piece it comes.
class LinePieceMasker {
 public:
  // The masked piece, or none when all of it lies behind the cut. `continues` tells
  // that the line goes on in a next piece; without it the next call starts a line.
  std::optional<std::string> mask(std::string_view piece, bool continues, std::span<const std::string> secrets);
  // Between the pieces of one line.
  bool inside_line() const { return inside_; }

 private:
  enum class Cut : std::uint8_t { none, after_key_word, done };
  Cut cut_ = Cut::none;
  std::string tail_;  // the end of the line so far, for a key word split by a cut
  bool inside_ = false;
};

// Only the known values (the first rule of mask_protocol_line).
std::string mask_known_values(std::string_view text, std::span<const std::string> secrets);

// Every text of the event with its known values masked: the sign-in token must
// reach no record, panel, log or mirror, whatever kind of event carried it. Log
// lines get the whole of mask_protocol_line.
void mask_event(Event& event, std::span<const std::string> secrets);

}  // namespace zub::hook
