// The Assets view's rules: the kind table, the categories shown, the tile texts, the
// texture action and the texts of the rename window.

#include <gtest/gtest.h>

#include "zub/editor/asset_kinds.hpp"
#include "zub/preview/previewers.hpp"
#include "zub/editor/assets/rules.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/gamesys/components/model.hpp"

namespace zub::editor::assets {
namespace {

// Pins down the text and lookup rules behind the asset tiles, mostly by running tables of cases
// through plain functions. A path's file name decides its kind, the kind's label then selects its
// category, what can be created there, its tooltip and its menu entry, and the rename texts are
// built from the path's parts. The texture rule is different: it runs against a live editor state
// and world, and its steps share one selection and one status line, so their order matters.
TEST(AssetKinds, KindOfPathFromTheFileName) {
  struct Case {
    const char* path;
    const char* label;  // nullptr: none
  } cases[] = {
      {"Photo.PNG", "Sprites"},
      {"a/b/Song.Mp3", "Sounds"},
      {"x", "Scripts"},  // a name without a dot is looked up whole
      {"model.zmodel", "Models"},
      {"scripts/player.zx", "Scripts"},  // x source under either ending
      {"scripts/Spin.ZX", "Scripts"},
      {"torvels/zub.shader/grass/GrassWind.x", nullptr},
      {"torvels/zub.shader/grass/GrassField.x", nullptr},
      {"torvels/zub.shader/grass/Other.x", "Scripts"},
      {"notes.md", "Data"},
      {"archive.tar.gz", nullptr},
      {"scripts.x/readme", nullptr},  // only the file name's extension counts
      {"levels/one.zscene", "Scenes"},
      {"fx/smoke.ZFAB", "Fabs"},
      {"logic.zdiagram", "Diagrams"},
      {"ui/menu.xui", "Interface"},
      {"clip.webm", "Videos"},
      {"f.otf", "Fonts"},
      {"a.extremelylongext", nullptr},
      {"trailing.", nullptr},
  };
  for (const auto& c : cases) {
    // A null label expects no kind, and that branch must leave the iteration before anything reads
    // through the pointer.
    const AssetKind* kind = asset_kind_of_path(c.path);
    if (!c.label) {
      EXPECT_EQ(kind, nullptr) << c.path;
      continue;
    }
    // ASSERT ends the test here, because the next check dereferences the kind.
    ASSERT_NE(kind, nullptr) << c.path;
    EXPECT_EQ(kind->label, c.label) << c.path;
    // Wrapping the label in an optional string_view compares characters, not pointers.
    EXPECT_EQ(asset_kind_label(c.path), std::optional<std::string_view>(c.label)) << c.path;
  }
}

TEST(AssetKinds, TableOrderIconsAndCaptions) {
  std::vector<std::string_view> labels;
  for (const AssetKind& k : asset_kinds()) labels.push_back(k.label);
  // Compares the whole sequence, so adding, removing or moving a kind fails here.
  EXPECT_EQ(labels, (std::vector<std::string_view>{"Scenes", "Fabs", "Scripts", "Diagrams", "Interface", "Sprites",
                                                   "Models", "Sounds", "Videos", "Fonts", "Data"}));
  EXPECT_EQ(asset_kind_named("Scenes")->icon, "\xE2\x97\x88");
  EXPECT_EQ(asset_kind_named("Sounds")->icon, "\xE2\x99\xAA");
  for (const AssetKind& k : asset_kinds())
    EXPECT_EQ(k.strong_caption, k.label != "Models" && k.label != "Fonts") << k.label;
  EXPECT_EQ(asset_kind_named("Sprites")->extensions.size(), 18u);
  // Labels are matched with their case, unlike file extensions, where "Photo.PNG" still finds
  // Sprites.
  EXPECT_EQ(asset_kind_named("sprites"), nullptr);
}

TEST(CategoryList, ShownCategoriesAndTheirFiles) {
  auto labels = [](const std::vector<CategoryFiles>& shown) {
    std::vector<std::string_view> out;
    for (const CategoryFiles& c : shown) out.push_back(c.kind->label);
    return out;
  };
  const std::vector<std::string> none;
  // With the flag off and no files, four categories are still listed; the next check shows that
  // with it on, empty ones drop out.
  EXPECT_EQ(labels(shown_categories(none, false, "")),
            (std::vector<std::string_view>{"Scenes", "Scripts", "Interface", "Models"}));
  EXPECT_TRUE(shown_categories(none, true, "x").empty());

  // "weird.bin" has no kind and so adds no category. Sounds comes last although its file is first,
  // since categories follow the table's order.
  const std::vector<std::string> files{"music/theme.ogg", "scenes/main.zscene", "sfx/jump.wav", "sprites/hero.png",
                                       "weird.bin"};
  EXPECT_EQ(labels(shown_categories(files, false, "")),
            (std::vector<std::string_view>{"Scenes", "Scripts", "Interface", "Sprites", "Models", "Sounds"}));
  // The label is matched beside the path: every sound stays.
  auto sounds = shown_categories(files, true, "sounds");
  // Must hold before sounds[0] is read.
  ASSERT_EQ(labels(sounds), (std::vector<std::string_view>{"Sounds"}));
  // Within a category the files keep the order of the input list.
  EXPECT_EQ(sounds[0].files, (std::vector<std::string_view>{"music/theme.ogg", "sfx/jump.wav"}));
  EXPECT_EQ(labels(shown_categories(files, true, "hero")), (std::vector<std::string_view>{"Sprites"}));
  EXPECT_TRUE(shown_categories(files, true, "nothing matches").empty());
  EXPECT_NE(category_state_key("Sounds", true), category_state_key("Sounds", false));
}

TEST(CategoryList, CreateKindsAndHoverWords) {
  EXPECT_EQ(category_create_kind("Scripts"), NewAssetKind::script);
  EXPECT_EQ(category_create_kind("Scenes"), NewAssetKind::scene);
  EXPECT_EQ(category_create_kind("Interface"), NewAssetKind::interface);
  // These eight labels and the three above cover the whole kind table, so a new kind needs a line
  // here too.
  for (std::string_view label : {"Fabs", "Diagrams", "Sprites", "Models", "Sounds", "Videos", "Fonts", "Data"})
    EXPECT_FALSE(category_create_kind(label)) << label;
  EXPECT_EQ(new_asset_word(NewAssetKind::interface), "Interface");
  EXPECT_EQ(new_asset_word(NewAssetKind::script), "script");
  EXPECT_EQ(new_asset_mark(NewAssetKind::scene), "group_new_scene");
}

TEST(Tiles, NamesExtensionsAndTooltips) {
  EXPECT_EQ(display_name("a/b/c.png"), "c.png");
  EXPECT_EQ(display_name("top"), "top");
  struct Case {
    const char* path;
    const char* extension;
  } cases[] = {{"a/logo.SVG", "svg"}, {"a/.svg", ""}, {"a/b.tar.GZ", "gz"}, {"noext", ""}, {"d.x/noext", ""}};
  // A dot counts only inside the file name and not at its start: "a/.svg" and "d.x/noext" both
  // give an empty extension.
  for (const auto& c : cases) EXPECT_EQ(preview::path_extension(c.path), c.extension) << c.path;
  EXPECT_TRUE(placeable_model("trees/Tree.OBJ"));
  EXPECT_TRUE(placeable_model("m.zmodel"));
  EXPECT_FALSE(placeable_model("tree.glb"));
  EXPECT_EQ(tile_tooltip("Scenes", "s/a.zscene"), "s/a.zscene\nOpen in Game View");
  EXPECT_EQ(tile_tooltip("Diagrams", "d.zdiagram"), "d.zdiagram\nOpen in Diagram View");
  EXPECT_EQ(tile_tooltip("Sounds", "a.wav"), "a.wav\nClick to preview \xC2\xB7 Double-click to add to the scene");
  EXPECT_EQ(tile_tooltip("Interface", "a.xui"), "a.xui\nClick to preview \xC2\xB7 Double-click to open");
  // A label without a click action gets the bare path, with no trailing line break.
  EXPECT_EQ(tile_tooltip("Fonts", "f.ttf"), "f.ttf");
}

TEST(TileMenu, TextureEntryOnlyForRasterSprites) {
  struct Case {
    const char* label;
    const char* path;
    bool shown;
  } cases[] = {{"Sprites", "logo.png", true},  {"Sprites", "logo.SVG", false}, {"Sprites", ".svg", true},
               {"Models", "tree.obj", false},  {"Data", "a.png", false}};
  // Both label and extension decide. ".svg" passes because its leading dot leaves the extension
  // empty, while "a.png" fails under Data.
  for (const auto& c : cases) EXPECT_EQ(texture_entry_shown(c.label, c.path), c.shown) << c.path;
}

TEST(TileMenu, TextureRule) {
  ui::testing::UiHarness h;
  EditorState& s = *h.state;
  World& w = s.world();
  use_as_texture(s, "sprites/a.png");
  EXPECT_EQ(s.status->text, "Select a sprite or model first.");

  // With both components present the Sprite takes the texture and the Model keeps "old.png".
  Entity both = w.spawn();
  w.insert(both, gamesys::Sprite{});
  gamesys::Model model;
  model.texture = "old.png";
  w.insert(both, model);
  s.selected = both;
  use_as_texture(s, "sprites/a.png");
  EXPECT_EQ(w.get<gamesys::Sprite>(both)->texture, "sprites/a.png");
  EXPECT_EQ(w.get<gamesys::Model>(both)->texture, "old.png");
  EXPECT_EQ(s.status->text, "Texture set to sprites/a.png");

  Entity bare = w.spawn();
  s.selected = bare;
  use_as_texture(s, "sprites/a.png");
  EXPECT_EQ(s.status->text, "The selected object has no Sprite or Model to put a texture on");

  // The Model is written to only when the entity has no Sprite.
  Entity only_model = w.spawn();
  w.insert(only_model, gamesys::Model{});
  s.selected = only_model;
  use_as_texture(s, "sprites/b.png");
  EXPECT_EQ(w.get<gamesys::Model>(only_model)->texture, "sprites/b.png");

  // The selection still names the despawned entity, which must be treated like no selection at
  // all.
  w.despawn(only_model);
  // Clears the text of the earlier call, so the check below reads what this call wrote.
  s.set_status("");
  use_as_texture(s, "sprites/c.png");
  EXPECT_EQ(s.status->text, "Select a sprite or model first.");
}

TEST(RenameWindow, PartsAndTexts) {
  // The folder keeps its trailing slash, and the suffix is the last extension with its case
  // unchanged: "archive.tar.gz" gives ".gz", ".env" gives none.
  struct Case {
    const char* path;
    const char* folder;
    const char* suffix;
    const char* location;
  } cases[] = {
      {"sprites/ui/button.png", "sprites/ui/", ".png", "In sprites/ui/"},
      {"top.PNG", "", ".PNG", "In the project folder"},
      {"archive.tar.gz", "", ".gz", "In the project folder"},
      {".env", "", "", "In the project folder"},
      {"data/README", "data/", "", "In data/"},
  };
  for (const auto& c : cases) {
    RenameParts p = rename_parts(c.path);
    EXPECT_EQ(p.folder_label, c.folder) << c.path;
    EXPECT_EQ(p.suffix, c.suffix) << c.path;
    // An empty folder label is worded as the project folder.
    EXPECT_EQ(location_line(p.folder_label), c.location) << c.path;
  }
  EXPECT_EQ(references_note(0), "");
  // The space after \xB7 also ends the escape; without it the digit would be read as part of the
  // hex number.
  EXPECT_EQ(references_note(1), " \xC2\xB7 1 reference updated");
  EXPECT_EQ(references_note(3), " \xC2\xB7 3 references updated");
  // The first count is updated references and the second is documents left unchanged; a zero count
  // drops its part, and the folder is left out of the name.
  EXPECT_EQ(rename_status("sprites/villain.png", 1, 0), "Renamed to villain.png \xC2\xB7 1 reference updated");
  EXPECT_EQ(rename_status("a.png", 0, 2), "Renamed to a.png \xC2\xB7 2 documents not updated (see Console)");
}

}  // namespace
}  // namespace zub::editor::assets
