#include "zub/editor/inspector/field_widgets.hpp"

#include <gtest/gtest.h>

#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::MeshShape;
using gamesys::Model;

TEST(ModelSourceList, ShapesAndFiles) {
  EXPECT_EQ(model_file_label("models/ship.zmodel"), "ship.zmodel");
  EXPECT_EQ(model_file_label("ship.obj"), "ship.obj");

  Model m;
  m.mesh = MeshShape::Torus;
  m.mesh_asset = "models/ship.zmodel";
  m.animation = "Run";
  EXPECT_FALSE(shape_selected(m, MeshShape::Torus));  // a file is set
  choose_model_file(m, "models/ship.zmodel");
  EXPECT_EQ(m.animation, "Run");  // the same file keeps its clip
  choose_model_file(m, "models/boat.obj");
  EXPECT_EQ(m.animation, "");
  EXPECT_EQ(m.mesh, MeshShape::Torus);
  m.animation = "Swim";
  choose_shape(m, MeshShape::Sphere);
  EXPECT_EQ(m.mesh, MeshShape::Sphere);
  EXPECT_EQ(m.mesh_asset, "");
  EXPECT_EQ(m.animation, "");
  EXPECT_TRUE(shape_selected(m, MeshShape::Sphere));
}

TEST(ClipChoiceList, SameClipChangesNothing) {
  Model m;
  m.animation = "Idle";
  choose_clip(m, "Idle");
  EXPECT_EQ(m.animation, "Idle");
  choose_clip(m, "Walk");
  EXPECT_EQ(m.animation, "Walk");
}

TEST(FilePickerRow, FaceAndColourText) {
  EXPECT_EQ(file_picker_face(""), "None");
  EXPECT_EQ(file_picker_face("scripts/a.x"), "scripts/a.x");
  EXPECT_EQ(ui::colour_hex_text({255, 8, 0, 128}), "#ff0800");
}

}  // namespace
}  // namespace zub::editor::inspector
