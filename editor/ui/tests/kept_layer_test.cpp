// A kept layer paints where it was drawn, between what its window drew before and
// after it, is drawn again only when its key or its place changes, and survives a
// window whose own list ran past 16-bit indices.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "zub/editor/ui/kept_layer.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

constexpr ImU32 red = IM_COL32(255, 0, 0, 255), green = IM_COL32(0, 255, 0, 255), blue = IM_COL32(0, 0, 255, 255);

struct Scene {
  KeptLayer layer;
  float layer_x = 10;         // the layer's square: (layer_x, 10) to (layer_x + 40, 50)
  float window_width = 300;
  int filler = 0;             // rectangles drawn before and after the layer, off in a corner
  bool built = false;         // whether the last frame drew the layer anew

  void draw() {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({window_width, 200});
    ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    for (int i = 0; i < filler; ++i) dl.AddRectFilled({150, 150}, {151, 151}, IM_COL32(9, 9, 9, 255));
    dl.AddRectFilled({0, 0}, {100, 100}, red);
    KeptLayer::Key key;
    key.add(layer_x);
    built = false;
    layer.draw(dl, key, [&](ImDrawList& out) {
      built = true;
      out.AddRectFilled({layer_x, 10}, {layer_x + 40, 50}, green);
    });
    for (int i = 0; i < filler; ++i) dl.AddRectFilled({150, 150}, {151, 151}, IM_COL32(9, 9, 9, 255));
    dl.AddRectFilled({30, 30}, {60, 60}, blue);  // over both
    ImGui::End();
  }
};

TEST(KeptLayer, PaintsInItsPlaceAndIsDrawnAgainOnlyWhenItsKeyOrPlaceChanges) {
  testing::UiHarness h;
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the editor's painter
  Scene scene;
  struct Row {
    const char* name;
    std::function<void()> change;
    bool built;
  } rows[] = {
      {"first frame", [] {}, true},
      {"unchanged", [] {}, false},
      {"its key", [&] { scene.layer_x = 20; }, true},
      {"unchanged again", [] {}, false},
      {"its window's clip", [&] { scene.window_width = 280; }, true},
      {"a window list past 16-bit indices before and after it", [&] { scene.filler = 20000; }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.change();
    h.frame([&] { scene.draw(); });
    EXPECT_EQ(scene.built, r.built);
    const float x = scene.layer_x;
    EXPECT_EQ(testing::colour_on_top({x + 5, 15}), green) << "the layer over what came before";
    EXPECT_EQ(testing::colour_on_top({x - 5, 15}), red);
    EXPECT_EQ(testing::colour_on_top({45, 45}), blue) << "what came after over the layer";
    EXPECT_EQ(testing::colour_on_top({150.5f, 150.5f}), scene.filler ? std::optional(IM_COL32(9, 9, 9, 255)) : std::nullopt);
    const ImDrawData& data = *ImGui::GetDrawData();
    int vertices = 0;
    for (int i = 0; i < data.CmdListsCount; ++i) {
      vertices += data.CmdLists[i]->VtxBuffer.Size;
      for (const ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) EXPECT_FALSE(cmd.UserCallback) << "no marker is left";
    }
    EXPECT_EQ(vertices, data.TotalVtxCount);
    EXPECT_EQ(kept_layer_stamp(scene.layer.list()), scene.layer.stamp());
  }
}

}  // namespace
}  // namespace zub::editor::ui
