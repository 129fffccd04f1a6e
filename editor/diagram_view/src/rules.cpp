/*
 * Holds the panel's rules apart from its drawing: header texts, which variable names may be added,
 * which value types and targets are offered, and which objects use a diagram. Apart from one fixed
 * table of types the functions keep no state, and they only read the graph and world given to
 * them. The panel calls them every frame, so their answers follow the current scene.
 */
#include "zub/editor/diagram_view/rules.hpp"

#include "zub/diagram/runtime.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::diagram_view {

namespace {
std::size_t count_of(const std::vector<diagram::DiagramIssue>& problems, diagram::IssueSeverity severity) {
  std::size_t n = 0;
  for (const auto& p : problems) n += p.severity == severity;
  return n;
}
}  // namespace

std::optional<std::string> error_count_text(const std::vector<diagram::DiagramIssue>& problems) {
  return error_count_label(count_of(problems, diagram::IssueSeverity::Error));
}

std::optional<std::string> error_count_label(std::size_t n) {
  if (n == 0) return std::nullopt;
  // Only a count of exactly 1 drops the "s": "● 1 error", "● 2 errors".
  return fmt::format("● {} error{}", n, n == 1 ? "" : "s");
}

std::optional<std::string> warning_count_text(const std::vector<diagram::DiagramIssue>& problems) {
  return warning_count_label(count_of(problems, diagram::IssueSeverity::Warning));
}

std::optional<std::string> warning_count_label(std::size_t n) {
  if (n == 0) return std::nullopt;
  return fmt::format("⚠ {}", n);
}

std::string header_target_text(std::string_view path) {
  auto slash = path.rfind('/');
  // "diagrams/logic.zdiagram" becomes "→ logic.zdiagram"; a path without a slash is shown whole.
  return fmt::format("→ {}", slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string usage_line(const ecs::World& world, const std::vector<ecs::Entity>& users) {
  if (users.empty()) return "not used by any object";
  if (users.size() == 1) return fmt::format("used by {}", entity_display_name(world, users.front()));
  return fmt::format("used by {} objects", users.size());
}

std::vector<std::string> node_hover_lines(const std::vector<std::string>& messages,
                                          const std::optional<std::string>& play_state) {
  std::vector<std::string> lines;
  lines.reserve(messages.size() + (play_state ? 1 : 0));
  lines.insert(lines.end(), messages.begin(), messages.end());
  if (play_state) lines.push_back(fmt::format("While playing: {}", *play_state));
  return lines;
}

std::string variable_candidate(std::string_view typed) { return std::string(trim_white_space(typed)); }

// Compares the trimmed name, so " speed " is refused when "speed" exists, while "Speed" is
// accepted. Nodes find variables by name, so a duplicate would be ambiguous.
bool can_add_variable(const diagram::Graph& graph, std::string_view typed) {
  std::string name = variable_candidate(typed);
  if (name.empty()) return false;
  for (const diagram::Variable& v : graph.variables)
    if (v.name == name) return false;
  return true;
}

const std::vector<diagram::ValueType>& variable_value_types() {
  using K = diagram::ValueKind;
  static const std::vector<diagram::ValueType> types = {
      diagram::ValueType::of(K::Bool),  diagram::ValueType::of(K::Int),     diagram::ValueType::of(K::Float),
      diagram::ValueType::of(K::Text),  diagram::ValueType::of(K::Color),   diagram::ValueType::of(K::Vector3),
      diagram::ValueType::of(K::Entity)};
  return types;
}

diagram::Value initial_value(const diagram::ValueType& type) {
  // Colours start opaque white rather than the type's transparent zero.
  if (type.kind == diagram::ValueKind::Color) return diagram::Value{Vec4{1, 1, 1, 1}};
  return gamedata::default_value(type);
}

std::vector<TargetChoice> target_choices(const ecs::World& world, const std::optional<std::string>& target) {
  std::vector<TargetChoice> out{{std::nullopt, "Self"}};
  // Starts true when no target is set, because "Self" already covers that case.
  bool found = !target;
  for (ecs::Entity root : scene::root_entities(world))
    for (ecs::Entity e : scene::collect_subtree(world, root)) {
      // Objects without a Name are left out of the list.
      if (!world.has<scene::Name>(e)) continue;
      std::string path = diagram::object_path_label(world, e);
      if (target && *target == path) found = true;
      out.push_back({path, path});
    }
  // Keeps a target that matches no object visible: "Door" without such an object is added last as
  // "Door (missing)", still carrying the value "Door".
  if (!found) out.push_back({*target, fmt::format("{} (missing)", *target)});
  return out;
}

// Paths must match exactly. The result keeps hierarchy order, which matters because the panel
// takes the first user as the object to edit against.
std::vector<ecs::Entity> diagram_users(const ecs::World& world, std::string_view path) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : hierarchy_order(world)) {
    auto d = world.get<gamesys::bridge::Diagram>(e);
    if (d && d->graph == path) out.push_back(e);
  }
  return out;
}

}  // namespace zub::editor::diagram_view
