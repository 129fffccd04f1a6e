#pragma once
// finish_section: kept apart so the header reads as a list of what the panel offers.

#include "zub/editor/inspector/same_component.hpp"
#include "zub/gamesys/features.hpp"

namespace zub::editor::inspector {

template <class C>
SectionOutcome write_if_changed(World& world, Entity entity, const C& copy) {
  {
    auto stored = world.get<C>(entity);
    if (!stored) return SectionOutcome::vanished;
    if (same_value(*stored, copy)) return SectionOutcome::unchanged;
  }
  if (auto stored = world.get_mut<C>(entity)) *stored = copy;
  return SectionOutcome::written;
}

template <class C>
SectionOutcome finish_section(World& world, Entity entity, std::string_view feature, const C& copy, bool disabled,
                              bool keep) {
  if (!world.is_alive(entity)) return SectionOutcome::vanished;
  apply_feature_switch(world, entity, feature, disabled, keep);
  if (!keep) {
    world.remove<C>(entity);
    return SectionOutcome::removed;
  }
  return write_if_changed(world, entity, copy);
}

}  // namespace zub::editor::inspector
