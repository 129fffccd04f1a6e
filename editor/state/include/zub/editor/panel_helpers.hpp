#pragma once
// Small services the editor panels share: interface element properties and logic
// classes for the interface preview and the shadow-volume statistics text (the
// hand-over of a question to the assistant panel is ask_quib, quib_panel.hpp).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/shadow/plan.hpp"
#include "zub/xui/doc.hpp"

namespace zub::editor {

using Attributes = std::vector<std::pair<std::string, std::string>>;
// Element key -> class names added by logic rules, each once.
using LogicClasses = std::map<std::string, std::vector<std::string>>;

// An attribute by exact name, else a declaration of its "style" (name without ASCII case).
std::optional<std::string> element_property(const Attributes& attributes, std::string_view name);
// The same value as a view into the attributes, for lookups on every frame.
std::optional<std::string_view> element_property_view(const Attributes& attributes, std::string_view name);
void collect_logic_classes(const std::vector<xui::Element>& elements, std::string_view event, LogicClasses& classes,
                           const std::string& key);
std::string shadow_stats_text(const shadow::ShadowVolumeStats& report);

}  // namespace zub::editor
