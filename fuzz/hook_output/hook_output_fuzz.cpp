// Exporter output lines: every line gives one event, and masking with a known value
// leaves no occurrence of it in any text of the event. The first byte gives the length
// of the known value, taken from the end of the input.

#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "zub/hook/protocol.hpp"

using namespace zub;

namespace {

bool holds(const hook::Event& e, const std::string& secret) {
  auto in = [&](const std::string& t) { return t.find(secret) != std::string::npos; };
  auto in_opt = [&](const std::optional<std::string>& t) { return t && in(*t); };
  return std::visit(
      [&](const auto& v) {
        using E = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<E, hook::ProgressEvent>) return in(v.message);
        else if constexpr (std::is_same_v<E, hook::LogEvent>) return in(v.line);
        else if constexpr (std::is_same_v<E, hook::CheckEvent>)
          return in(v.id) || in(v.section) || in(v.label) || in(v.detail) || in_opt(v.field) || in_opt(v.url);
        else if constexpr (std::is_same_v<E, hook::ArtifactEvent>) return in(v.label) || in(v.path.string());
        else if constexpr (std::is_same_v<E, hook::NeedEvent>) return in(v.message) || in_opt(v.url);
        else return in(v.message) || in(v.details) || in_opt(v.platform_build) || in_opt(v.url);
      },
      e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input = fuzz::as_text(data + 1, size - 1);
  std::size_t secret_size = std::min<std::size_t>(data[0] % 16, input.size());
  std::string secret(input.substr(input.size() - secret_size));
  std::string_view line = input.substr(0, input.size() - secret_size);

  hook::Event event = hook::parse_hook_output_line(line);
  if (auto* log = std::get_if<hook::LogEvent>(&event))
    fuzz::check(line.starts_with(log->line) || line.find('{') != std::string_view::npos,
                "a plain line is not kept as it came", log->line);
  const std::vector<std::string> secrets{secret};
  std::optional<std::string> log_line;
  if (auto* log = std::get_if<hook::LogEvent>(&event)) log_line = log->line;
  hook::mask_event(event, secrets);
  if (secret.size() < 4 || secret.find('*') != std::string::npos) return 0;
  if (log_line) {
    // The key-word cut keeps a start of the masked text and appends " ***", whose space
    // can end a value the line never held ("secretat=secr1" cut to "secretat= ***" holds
    // "at= "): the kept start is searched, and the cut may add nothing else.
    const std::string& masked = std::get<hook::LogEvent>(event).line;
    std::string known = hook::mask_known_values(*log_line, secrets);
    fuzz::check(masked == known || (masked.ends_with(" ***") && known.starts_with(masked.substr(0, masked.size() - 4))),
                "the key-word cut adds more than \" ***\"", masked);
    fuzz::check(known.find(secret) == std::string::npos, "a known value is left in a masked event", secret);
    return 0;
  }
  fuzz::check(!holds(event, secret), "a known value is left in a masked event", secret);
  return 0;
}
