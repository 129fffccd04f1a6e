#pragma once
// In-place list operations that several panels rely on. Each keeps the order of the
// entries that stay; an empty list stays empty.
//
//   remove_recent_path(recent, project_root);  recent.insert(recent.begin(), project_root);
//   keep_entities_with<Terrain, TerrainStitch>(world, tiles);

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/ecs/world.hpp"
#include "zub/editor/controls.hpp"

namespace zub::editor::ui {

// Keeps the rows (anything with an `entity` member) whose entity is in the set.
template <class Row, class Set>
void keep_rows_in_set(std::vector<Row>& rows, const Set& keep) {
  std::erase_if(rows, [&](const Row& row) { return !keep.contains(row.entity); });
}

// Removes every entry that is exactly "zub.project".
void drop_project_marker(std::vector<std::string>& files);
// Removes every entry equal to the text, byte for byte.
void remove_string(std::vector<std::string>& list, std::string_view text);
// Removes every entry naming the same path, compared component by component; either
// slash separates, so an entry written with the other separator still goes.
void remove_recent_path(std::vector<std::filesystem::path>& recent, const std::filesystem::path& path);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes every record whose key (key_of(record)) equals the text.
template <class Record, class KeyOf>
void remove_keyed_records(std::vector<Record>& records, std::string_view key, KeyOf key_of) {
  std::erase_if(records, [&](const Record& r) { return std::string_view(key_of(r)) == key; });
}

// Removes every link whose two ends (node and pin) equal the given link's.
void remove_link(std::vector<diagram::Link>& links, const diagram::Link& link);

// Removes the key presses matching the primary or the alternate binding (a repeat counts
// only for undo and redo); true when one was removed.
bool consume_shortcut_presses(editor::FrameInput& input, Shortcut s, const Bindings& bindings);

// Keeps the entities that carry every one of the component types.
template <class... Ts>
void keep_entities_with(const ecs::World& world, std::vector<ecs::Entity>& entities) {
  std::erase_if(entities, [&](ecs::Entity e) { return !(world.has<Ts>(e) && ...); });
}

}  // namespace zub::editor::ui
