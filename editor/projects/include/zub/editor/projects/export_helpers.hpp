#pragma once
// Small pieces of the export window: a bulleted note list and the row of protection
// level buttons.
//
//   protection_level_selector(target.id, target.name, state, window.protection);

#include <span>
#include <string>
#include <string_view>

#include "zub/editor/state.hpp"
#include "zub/export_security/sealed_package.hpp"

namespace zub::editor::projects {

// "•  {}" per text at 11.5 points in the muted colour, after 4 points of space;
// nothing at all for no texts.
void bullet_list(std::span<const std::string> texts);

// "Standard", "Signed", "Signed + Encrypted" (marks "protect_standard",
// "protect_signed", "protect_encrypted"): a level the target refuses is greyed with
// the refusal as its tooltip; all are greyed while an export runs.
void protection_level_selector(std::string_view target_id, std::string_view target_name, const EditorState& state,
                               export_security::ProtectionLevel& level);

}  // namespace zub::editor::projects
