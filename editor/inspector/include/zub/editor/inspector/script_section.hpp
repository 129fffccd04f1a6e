#pragma once
// The Script section body. Stopped, it edits the saved values of the script's EDIT
// fields in the working copy (a value equal to the script's default is not kept) and
// lists saved values no EDIT field uses; in play mode it shows the running instance's
// fields and writes an edit straight into the instance, never into the component.
//
//   script_section(copy, script_files, state, entity, requests);  // the panel acts on requests

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "zub/editor/inspector/inspector.hpp"
#include "zub/gamesys/components/script.hpp"

namespace zub::editor::inspector {

// The saved value after an edit: removed when it equals the default, else stored.
void store_saved_value(std::map<std::string, gamesys::FieldValue>& values, const std::string& name,
                       const gamesys::FieldValue& value, const gamesys::FieldValue& default_value);
// The editor of one value by its kind; true when the user changed it this frame.
bool field_value_editor(std::string_view id, gamesys::FieldValue& value);

void script_section(gamesys::Script& copy, std::span<const std::string> files, EditorState& state, Entity entity,
                    ScriptRequests& requests);

}  // namespace zub::editor::inspector
