#pragma once
// A run of drawing that a panel keeps from frame to frame: drawn again only when what
// it is drawn from changes, and otherwise put into the frame's draw data as it is, so
// an idle frame neither draws nor copies nor compares it (outlines of a whole scene).
//
//   KeptLayer::Key key;
//   key.add(generation).add(view_proj);
//   layer.draw(*ImGui::GetWindowDrawList(), key, [&](ImDrawList& dl) { ... });
//   ...
//   ui::render_draw_data();  // instead of ImGui::Render

#include <imgui.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace zub::editor::ui {

class KeptLayer {
 public:
  // Everything the drawing depends on, as bytes: equal keys must draw the same.
  class Key {
   public:
    template <class T>
    Key& add(const T& value) {
      static_assert(std::is_trivially_copyable_v<T>, "a key holds plain values (without padding)");
      bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
      return *this;
    }
    bool operator==(const Key&) const = default;

   private:
    std::string bytes_;
  };

  KeptLayer();
  ~KeptLayer();
  KeptLayer(const KeptLayer&) = delete;
  KeptLayer& operator=(const KeptLayer&) = delete;

  // Places the layer at this point of `into`. `build` draws it into the kept list, with
  // the clip rectangle, texture and flags `into` has now, when the key, those or the
  // context's drawing set-up (atlas, tessellation) differ from the last build.
  void draw(ImDrawList& into, Key key, const std::function<void(ImDrawList&)>& build);

  // The kept drawing, and a number that is new with every build.
  const ImDrawList& list() const { return *list_; }
  std::uint64_t stamp() const { return stamp_; }

 private:
  ImDrawList* list_;
  std::optional<Key> key_;
  std::uint64_t stamp_ = 0;
};

// ImGui::Render, then each kept layer placed in the frame's draw data where it was
// drawn: the list holding it is cut there, and what followed goes into a list of its
// own after the layer's. Every window's frame ends with this instead of ImGui::Render.
void render_draw_data();

// The stamp of a kept layer's list in the current context's last frame; none for
// every other list. Equal stamps hold equal vertices.
std::optional<std::uint64_t> kept_layer_stamp(const ImDrawList& list);

}  // namespace zub::editor::ui
