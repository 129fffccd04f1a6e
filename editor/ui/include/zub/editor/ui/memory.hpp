#pragma once
// UiMemory: small per-widget values kept between frames, keyed by (ImGui id, value
// type), so one id holds one value of each type independently. ImGuiStorage holds
// only ints, floats and pointers, hence a map of our own. Values live until replaced,
// removed or the editor exits; nothing is written to disk.
//
//   ui.memory.store(make_id("rename_focus_given", entity), true);
//   bool given = ui.memory.read<bool>(id).value_or(false);

#include <imgui.h>

#include <any>
#include <map>
#include <optional>
#include <string_view>
#include <typeindex>
#include <utility>

#include "zub/ecs/entity.hpp"

namespace zub::editor::ui {

// Ids made from a salt and the object a value belongs to. A reused entity slot with a
// higher generation gets a new id, so it starts from the absent value.
ImGuiID make_id(std::string_view salt, ecs::Entity entity);
ImGuiID make_id(std::string_view salt, std::string_view name);
ImGuiID make_id(ImGuiID parent, ecs::Entity entity);

class UiMemory {
 public:
  template <class T>
  void store(ImGuiID id, T value) {
    values_[{id, std::type_index(typeid(T))}] = std::move(value);
  }
  template <class T>
  std::optional<T> read(ImGuiID id) const {
    auto it = values_.find({id, std::type_index(typeid(T))});
    if (it == values_.end()) return std::nullopt;
    return std::any_cast<const T&>(it->second);
  }
  template <class T>
  void remove(ImGuiID id) {
    values_.erase({id, std::type_index(typeid(T))});
  }
  std::size_t size() const { return values_.size(); }

 private:
  std::map<std::pair<ImGuiID, std::type_index>, std::any> values_;
};

}  // namespace zub::editor::ui
