// controls.toml on arbitrary text: it is refused with a reason, or the record it gives
// binds no combination to two actions and is written and read back as the same record.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "zub/editor/controls.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  auto parsed = editor::parse_controls_toml(fuzz::as_text(data, size));
  if (!parsed) {
    fuzz::check(!parsed.error().chain().empty(), "a refused file has a reason");
    return 0;
  }
  for (std::size_t i = 0; i < editor::shortcut_count; ++i) {
    const editor::Bindings b = editor::bindings_for(*parsed, static_cast<editor::Shortcut>(i));
    for (const auto& slot : {b.primary, b.alternate}) {
      if (!slot) continue;
      editor::Controls probe = *parsed;
      probe.bindings.erase(static_cast<editor::Shortcut>(i));
      // Setting it again where it stands must not meet another action holding it.
      fuzz::check(editor::set_binding(probe, static_cast<editor::Shortcut>(i), editor::BindingSlot::primary, *slot)
                      .has_value(),
                  "an accepted file binds a combination once", editor::binding_text(*slot));
    }
  }
  std::string text = editor::format_controls_toml(*parsed);
  auto again = editor::parse_controls_toml(text);
  fuzz::check(again.has_value(), "the written controls read back", text);
  fuzz::check(*again == *parsed, "the written controls read back unchanged", text);
  return 0;
}
