#pragma once
// Fields still being typed into: an object's name in the Objects list, its tags, and
// any name or number of the inspector. Until the field closes, what was typed is part
// of the open scene: the title shows the change, and every path that saves, closes,
// plays or replaces the scene commits it first.
//
//   note_typed_field(state, *state.selected, field_open, edited_now);  // once a frame
//   commit_typed_fields(state);                                          // before a save

#include <optional>
#include <string>
#include <string_view>

#include "zub/ecs/entity.hpp"
#include "zub/ecs/world.hpp"

namespace zub::editor {

struct EditorState;

// A field of the inspector open for typing on `entity`. Typed tags are held here until
// the field commits them; a name or number reaches the world at each key and only its
// history step waits, so `edited` is all that is kept of it.
struct TypedField {
  ecs::Entity entity;
  std::optional<std::string> tags;
  bool edited = false;
};

// The stored tags joined with ", "; the empty text without Tags.
std::string joined_tags(const ecs::World& world, ecs::Entity entity);
// The tags text split at "," into the Tags (an empty list removes them).
void commit_tags(ecs::World& world, ecs::Entity entity, std::string_view text);

// Gives the object the name typed into the Objects list's rename field (unless it is
// blank or the object is gone) and closes the field.
void commit_typed_rename(EditorState& state);
// Writes the typed tags and the Objects list's rename into the world and takes the
// history step, so a save that follows holds them.
void commit_typed_fields(EditorState& state);
// Whether a field being typed holds a change the scene's history has not taken.
bool typed_fields_pending(const EditorState& state);
// Forgets fields being typed without writing them: their world is gone.
void drop_typed_fields(EditorState& state);

// Once a frame after the inspector: `shown` the object it showed, `open` whether one of
// its fields is open for typing, `edited` whether that field changed a value this frame.
// A field that closed, or that belongs to another object than the one shown, commits.
void note_typed_field(EditorState& state, std::optional<ecs::Entity> shown, bool open, bool edited);

}  // namespace zub::editor
