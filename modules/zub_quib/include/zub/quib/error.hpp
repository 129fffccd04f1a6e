#pragma once
// The one error of every assistant call: a code for programs and a sentence for the
// user. Transport and decoding failures are all "network" with the sentence
// "Quib can't reach the Zub AI service (…). Check your connection."

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zub::quib {

struct QuibError {
  std::string code;
  std::string message;
  std::uint16_t status = 0;  // 0: no answer was read; 200 for an error event of a chat stream
  std::optional<std::uint64_t> retry_after;
  friend bool operator==(const QuibError&, const QuibError&) = default;
};

// code "network", status 0, the failure's own description inside the sentence.
QuibError quib_network_error(std::string_view description);

}  // namespace zub::quib
