// JSON text: parse; write pretty and compact; each must read back to the same tree and
// write to the same text again. Skipping a value accepts exactly what parsing accepts.

#include "fuzz_check.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"

using namespace zub;

namespace {

std::string write(const json::Value& v, json::Layout layout) {
  json::Writer w(layout);
  w.value(v);
  fuzz::check(!w.failed(), "a parsed tree has no JSON form", w.failed() ? w.error().chain() : "");
  return w.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto tree = json::parse(text);

  json::Reader skipper(text);
  auto skipped = skipper.skip_value();
  bool skip_ok = skipped && skipper.finish().has_value();
  fuzz::check(skip_ok == tree.has_value(), "skip_value and parse disagree", text);
  if (!tree) return 0;

  for (json::Layout layout : {json::Layout::Pretty, json::Layout::Compact}) {
    std::string out = write(*tree, layout);
    auto again = json::parse(out);
    fuzz::check(again.has_value(), "written text does not parse", again ? out : again.error().chain() + "\n" + out);
    fuzz::check(*again == *tree, "written text reads back as another tree", out);
    fuzz::check(write(*again, layout) == out, "second write differs", out);
  }
  return 0;
}
