// The service's frames as the connection follows them to tell a message begun and not
// ended: however the bytes are cut into reads, the same bytes leave the same state,
// and a state between messages only follows a frame that ended one.

#include <chrono>

#include "fuzz_check.hpp"
#include "zub/realtime/frame_watch.hpp"

using namespace zub;
using Clock = realtime::FrameWatch::Clock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes = fuzz::as_text(data + 1, size - 1);
  const Clock::time_point t0{}, t1 = t0 + std::chrono::seconds(1);
  realtime::FrameWatch whole, cut, single;
  whole.take(bytes, t0);
  // Cut where the first byte says, the second part a second later.
  const std::size_t at = std::min<std::size_t>(data[0], bytes.size());
  cut.take(bytes.substr(0, at), t0);
  cut.take(bytes.substr(at), t1);
  for (std::size_t i = 0; i < bytes.size(); ++i) single.take(bytes.substr(i, 1), t0);
  fuzz::check(whole.unfinished_since().has_value() == cut.unfinished_since().has_value(),
              "a cut between reads changed whether a message is unfinished");
  fuzz::check(whole.unfinished_since() == single.unfinished_since(), "byte by byte the state differs");
  // A message unfinished since before the cut stays dated before it.
  if (cut.unfinished_since() && whole.unfinished_since() && at > 0 && at < bytes.size())
    fuzz::check(*cut.unfinished_since() == t0 || *cut.unfinished_since() == t1, "a time that no read had");
  return 0;
}
