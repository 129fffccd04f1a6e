/*
 * Gathers what the editor currently holds into one plain text to send with a question. Four titled
 * sections are built from the state, which is only read: the project title, one line per object,
 * the selected object with its script, and the console problems. They are then joined under a
 * common byte limit. The style preference is a separate, later step, so a caller applies it to the
 * finished context.
 */
#include "zub/editor/quib/context.hpp"

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/editor/assistant_lists.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/quib/reply.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::quib {

namespace {

// The first `count` code points of the text (a bad byte counts as one).
std::string_view first_chars(std::string_view text, std::size_t count) {
  // Moves a whole code point at a time, so the cut never splits a character: "éa" with a count of
  // 1 gives the two bytes of "é".
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += decode_utf8(text, at).size;
  return text.substr(0, at);
}

std::string selection_body(const EditorState& state) {
  const World& w = state.world();
  // The selection can outlive its entity, so it is checked before any component is read; an empty
  // body results.
  if (!state.selected || !w.is_alive(*state.selected)) return {};
  const Entity e = *state.selected;
  std::string body = fmt::format("Selected: {}\n", entity_display_name(w, e));
  auto script = w.get<gamesys::Script>(e);
  if (!script || !state.project) return body;
  auto text = resource::read_resource_text(state.project->resources, script->path);
  // An unreadable script still leaves the "Selected" line in place.
  if (!text) return body;
  body += fmt::format("Its script {}:\n```x\n{}\n```\n", script->path, first_chars(*text, context_script_chars));
  return body;
}

}  // namespace

bool friendly_style(const EditorState& state) { return !state.project || state.project->config.quib.friendly; }

std::string context_object_line(const World& w, Entity e) {
  std::string line = "- ";
  auto name = w.get<scene::Name>(e);
  line += name ? name->value : std::string("Entity");
  if (w.has<gamesys::Camera>(e)) line += ", Camera";
  if (w.has<gamesys::Light>(e)) line += ", Light";
  if (w.has<gamesys::Model>(e)) line += ", Model";
  if (w.has<gamesys::Sprite>(e)) line += ", Sprite";
  if (w.has<gamesys::physics::Collider>(e)) line += ", Collider";
  if (w.has<gamesys::physics::RigidBody>(e)) line += ", Rigid Body";
  if (auto s = w.get<gamesys::Script>(e)) line += ", Script " + s->path;
  if (auto d = w.get<gamesys::bridge::Diagram>(e)) line += ", Diagram " + d->graph;
  return line;
}

std::optional<std::string> build_assistant_context(const EditorState& state) {
  const World& w = state.world();
  std::string objects;
  std::size_t lines = 0;
  for (Entity e : hierarchy_order(w)) {
    // Tested before adding, so 60 objects give 60 lines and a 61st is dropped without a note.
    if (lines == context_object_lines) break;
    if (lines) objects += '\n';
    objects += context_object_line(w, e);
    ++lines;
  }
  std::string problems;
  {
    auto console = w.resource<core::Console>();
    for (const std::string& line : recent_console_problems(console->lines)) {
      if (!problems.empty()) problems += '\n';
      problems += line;
    }
  }
  std::vector<::zub::quib::ContextSection> sections = {
      {"Project", state.project ? state.project->config.project.title : std::string("No project")},
      {"Scene objects", std::move(objects)},
      {"Selection", selection_body(state)},
      {"Recent console problems", std::move(problems)},
  };
  return ::zub::quib::join_context_sections(sections, context_limit);
}

std::optional<std::string> with_style_preference(std::optional<std::string> context, bool friendly) {
  if (friendly) return context;
  // With no context the preference goes alone, without leading blank lines. Otherwise the result
  // can exceed context_limit by the preference and two line breaks.
  if (!context) return std::string(response_style_preference);
  *context += "\n\n";
  *context += response_style_preference;
  return context;
}

}  // namespace zub::editor::quib
