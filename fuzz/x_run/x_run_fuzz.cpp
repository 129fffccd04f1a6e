// x programs parsed and run with a budget of 20,000 steps, against a host that answers
// every engine module member with NULL and brings in no files.

#include "fuzz_check.hpp"
#include "zub/x/host.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/parser.hpp"

using namespace zub;
using namespace zub::x;

namespace {

constexpr std::uint64_t kSteps = 20000;

struct QuietHost : StandaloneHost {
  bool is_host_module(std::string_view name) override { return is_engine_host_module(name); }
  HostResult call_member(std::string_view, std::string_view, std::span<XValue>) override { return XValue::null(); }
  void display(std::string_view) override {}
  std::optional<std::string> read_source(std::string_view) override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto program = parse_program(fuzz::as_text(data, size));
  if (!program) return 0;
  QuietHost host;
  Interpreter interp("fuzz.x");
  interp.set_steps(interp.step_budget() - kSteps);
  (void)interp.run_program(*program, host);
  return 0;
}
