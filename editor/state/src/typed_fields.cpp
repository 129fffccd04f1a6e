/*
 * Carries text that is still being typed, in the rename field or the inspector's field, from the
 * editor state into the world. note_typed_field keeps track of the inspector's field,
 * commit_typed_fields writes both and records a history step when something was pending, and
 * drop_typed_fields forgets them unwritten.
 */
#include "zub/editor/typed_fields.hpp"

#include "zub/editor/state.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor {

std::string joined_tags(const ecs::World& world, ecs::Entity entity) {
  std::string out;
  if (auto tags = world.get<gamesys::Tags>(entity))
    for (const std::string& t : tags->tags) out += (out.empty() ? "" : ", ") + t;
  return out;
}

// Text without a usable tag removes the component instead of storing an empty list.
void commit_tags(ecs::World& world, ecs::Entity entity, std::string_view text) {
  std::vector<std::string> tags = split_tag_text(text, U',');
  if (tags.empty()) world.remove<gamesys::Tags>(entity);
  else world.insert(entity, gamesys::Tags{std::move(tags)});
}

namespace {

// The name the Objects list's rename field would give; none when it gives nothing.
std::optional<std::string> typed_rename(const EditorState& state) {
  if (!state.rename_text) return std::nullopt;
  std::string_view trimmed = trim_white_space(*state.rename_text);
  if (trimmed.empty() || !state.world().is_alive(state.rename_target)) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

// The typed text is cleared even when it is blank or its target is gone, so a refused rename does
// not linger.
void commit_typed_rename(EditorState& state) {
  if (std::optional<std::string> name = typed_rename(state))
    if (auto stored = state.world().get_mut<scene::Name>(state.rename_target)) stored->value = std::move(*name);
  state.rename_text.reset();
}

namespace {

void commit_typed_field(EditorState& state) {
  World& world = state.world();
  // The exchange empties the state before the world is touched, so the field is used up whether or
  // not its text is written.
  if (std::optional<TypedField> field = std::exchange(state.typed_field, std::nullopt))
    if (field->tags && world.is_alive(field->entity) && *field->tags != joined_tags(world, field->entity))
      commit_tags(world, field->entity, *field->tags);
}

}  // namespace

void commit_typed_fields(EditorState& state) {
  if (!state.rename_text && !state.typed_field) return;
  // Must be asked before the commits, since they clear the very text it compares.
  const bool pending = typed_fields_pending(state);
  commit_typed_rename(state);
  commit_typed_field(state);
  // The step the field was waiting for; nothing else is taken early.
  if (pending) state.sync_history(true);
}

// Tags are compared as split lists, so "a,b" against a stored "a, b" is not pending. A field
// marked edited is pending without a comparison.
bool typed_fields_pending(const EditorState& state) {
  if (std::optional<std::string> name = typed_rename(state))
    if (*name != entity_display_name(state.world(), state.rename_target)) return true;
  if (!state.typed_field) return false;
  const TypedField& field = *state.typed_field;
  if (field.edited) return true;
  return field.tags && state.world().is_alive(field.entity) && split_tag_text(*field.tags, U',') !=
                                                                     split_tag_text(joined_tags(state.world(), field.entity), U',');
}

void drop_typed_fields(EditorState& state) {
  state.rename_text.reset();
  state.typed_field.reset();
}

// Call it with what the inspector shows now; closing the field, showing nothing or moving to
// another entity commits the earlier one.
void note_typed_field(EditorState& state, std::optional<ecs::Entity> shown, bool open, bool edited) {
  // Only the inspector's field commits here; the Objects list commits its own.
  if (state.typed_field && (!open || !shown || state.typed_field->entity != *shown)) commit_typed_field(state);
  if (!open || !edited || !shown) return;
  // A record that is still here belongs to the shown entity, because one for another entity was
  // committed above.
  if (!state.typed_field) state.typed_field = TypedField{*shown};
  state.typed_field->edited = true;
}

}  // namespace zub::editor
