/*
 * Checks the functions that pick entries out of a project for the editor's lists: files by
 * extension, files of an asset section narrowed by a search, and saved script values that no
 * editable field claims. They work on lists and maps passed in, so the tests need neither a
 * project on disk nor a world. Results keep the order of the input, and for saved values that is
 * the order of the map. Letter case is the point to watch, as it is ignored in some comparisons
 * and counts in others.
 */
#include "zub/editor/project_lists.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

using Strings = std::vector<std::string>;

// Extensions match without regard to case, and the files come back with their own spelling and in
// the order given. An empty list of extensions selects nothing rather than everything.
TEST(ProjectLists, FilesWithExtensions) {
  const Strings files = {"Music/Theme.MP3", "a.zx", "scripts/player.x", "jpeg", "sprites/hero.png",
                         "sprites/Hero.JPEG", "models/tree.obj", "models/tree.zmodel", "ÉTÉ.WAV", "main.zscene"};
  struct Case {
    const char* name;
    // A reference to the shared picker list, so the cases test the lists themselves and not
    // copies.
    const Strings& extensions;
    Strings expected;
  } cases[] = {
      {"audio", picker_extensions::audio_clip, {"Music/Theme.MP3", "ÉTÉ.WAV"}},
      {"script", picker_extensions::script, {"a.zx", "scripts/player.x"}},
      {"image", picker_extensions::image, {"sprites/hero.png", "sprites/Hero.JPEG"}},  // "jpeg" has no dot
      {"model", picker_extensions::model, {"models/tree.obj", "models/tree.zmodel"}},
      {"scene", picker_extensions::main_scene, {"main.zscene"}},
      {"diagram", picker_extensions::diagram, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(project_files_with_extensions(files, c.extensions), c.expected) << c.name;
  EXPECT_EQ(project_files_with_extensions(files, {}), Strings{});
  EXPECT_EQ(project_files_with_extensions({}, picker_extensions::image), Strings{});
  // A path matching two extensions is listed once.
  EXPECT_EQ(project_files_with_extensions({"a.tar.gz"}, {"gz", "tar.gz"}), Strings{"a.tar.gz"});
}

// A search is split at blanks and all its terms must occur: "hero png" finds sprites/hero.png but
// not Sprites/HERO.jpg. A search of blanks has no terms and lists the whole section. The path is
// lower-cased before comparing, so "hero" finds HERO.jpg, and callers have to pass lower-case
// terms.
TEST(ProjectLists, AssetSectionSearch) {
  const Strings files = {"sprites/hero.png", "sprites/enemy.png", "scripts/hero.x", "notes", "Sprites/HERO.jpg"};
  struct Case {
    std::string_view section;
    bool searching;
    std::string_view search;
    Strings expected;
  } cases[] = {
      {"Sprites", false, "", {"sprites/hero.png", "sprites/enemy.png", "Sprites/HERO.jpg"}},
      {"Sprites", true, "hero", {"sprites/hero.png", "Sprites/HERO.jpg"}},
      {"Sprites", true, "hero png", {"sprites/hero.png"}},
      {"Sprites", true, "sprites", {"sprites/hero.png", "sprites/enemy.png", "Sprites/HERO.jpg"}},
      {"Scripts", true, "scripts", {"scripts/hero.x"}},
      {"Sprites", true, "  ", {"sprites/hero.png", "sprites/enemy.png", "Sprites/HERO.jpg"}},
      {"Sprites", true, "HERO", {}},  // terms are not lower-cased here
      {"sprites", false, "", {}},     // labels compare exactly
      {"Data", false, "", {}},        // "notes" has no kind
  };
  for (const auto& c : cases)
    EXPECT_EQ(asset_section_files(files, c.section, c.searching, c.search), c.expected)
        << c.section << " / " << c.search;
}

TEST(ProjectLists, SearchMatchesUnicodeTerms) {
  EXPECT_TRUE(search_matches("été\xE2\x80\x83son", "Sounds/ÉTÉ-SON.wav", ""));  // em space separates terms
  // Lower-casing turns É into é but does not remove the accent, so a plain "ete" finds nothing.
  EXPECT_FALSE(search_matches("ete", "Sounds/ÉTÉ.wav", "Sounds"));
  // The path does not contain "sou"; the match comes from the section label, which is searched
  // too.
  EXPECT_TRUE(search_matches("sou", "x.wav", "Sounds"));
}

// A value counts as used when a field of exactly its name has the Edit marker. Health is Public
// and so is listed; Zeta appears twice, and one Edit among them is enough. "speed" does not match
// the field "Speed".
TEST(ProjectLists, UnusedSavedValues) {
  using script::ScriptFieldInfo;
  using x::FieldMarker;
  auto field = [](std::string name, FieldMarker marker) {
    ScriptFieldInfo f;
    f.name = std::move(name);
    f.marker = marker;
    return f;
  };
  std::map<std::string, gamesys::FieldValue> values = {
      {"Health", 3.0}, {"Speed", 1.0}, {"Zeta", true}, {"speed", 2.0}};
  std::vector<ScriptFieldInfo> fields = {field("Speed", FieldMarker::Edit), field("Health", FieldMarker::Public),
                                         field("Zeta", FieldMarker::None), field("Zeta", FieldMarker::Edit)};
  EXPECT_EQ(unused_saved_values(values, fields), (Strings{"Health", "speed"}));
  EXPECT_EQ(unused_saved_values({}, fields), Strings{});
  // With no fields at all, each value is unused. The map sorts by bytes, which puts "speed" behind
  // the capitalised names.
  EXPECT_EQ(unused_saved_values(values, {}), (Strings{"Health", "Speed", "Zeta", "speed"}));
}

}  // namespace
}  // namespace zub::editor
