/*
 * Tests how the inspector turns a section's edited copy into a component write, a removal or
 * nothing. The FinishSection tests call that step directly on a bare world, while the PanelFixture
 * tests draw the whole panel with stub bodies that edit the copy or raise requests. Those tests
 * set up components, state and bodies first, draw frames, then read the world, the editor state
 * and the text log. File filtering, script naming and header colours are checked on their own.
 */
#include "zub/editor/inspector/inspector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <fstream>
#include <random>

#include "zub/audio/audio.hpp"
#include "zub/collider/service.hpp"
#include "zub/editor/project_lists.hpp"
#include "zub/editor/stitched_terrain.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys;
using ui::testing::UiHarness;

// The outcome speaks of the component alone: flipping the switch updates the disabled list but
// still reports unchanged. Removal wins over an edit, as in the last row, where the copy differs
// yet the result is removed. Removal also takes the feature off the disabled list, so a component
// added later does not start switched off.
TEST(FinishSection, FeatureRuleThenWriteBackOrRemoval) {
  struct Case {
    const char* name;
    bool was_disabled, disabled, keep, changed;
    SectionOutcome outcome;
    bool listed_after;
  };
  const Case cases[] = {
      {"untouched", false, false, true, false, SectionOutcome::unchanged, false},
      {"edited", false, false, true, true, SectionOutcome::written, false},
      {"switched off", false, true, true, false, SectionOutcome::unchanged, true},
      {"switched on", true, false, true, false, SectionOutcome::unchanged, false},
      {"switched-off component removed", true, true, false, false, SectionOutcome::removed, false},
      {"removed", false, false, false, true, SectionOutcome::removed, false},
  };
  for (const Case& c : cases) {
    World world;
    Entity e = world.spawn();
    gamesys::audio::AudioSource stored;
    stored.clip = "sounds/a.wav";
    world.insert(e, stored);
    // Seeds the list, so the rows that start switched off show the entry being cleared.
    if (c.was_disabled) set_feature_disabled(world, e, "Audio", true);
    gamesys::audio::AudioSource copy = stored;
    if (c.changed) copy.clip = "sounds/b.wav";
    EXPECT_EQ(finish_section(world, e, "Audio", copy, c.disabled, c.keep), c.outcome) << c.name;
    EXPECT_EQ(feature_disabled(world, e, "Audio"), c.listed_after) << c.name;
    EXPECT_EQ(world.has<gamesys::audio::AudioSource>(e), c.keep) << c.name;
    if (c.keep) {
      // Holds for untouched rows too, where the copy still equals the stored value; in the edited
      // row it proves that b.wav arrived.
      EXPECT_EQ(world.get<gamesys::audio::AudioSource>(e)->clip, copy.clip) << c.name;
    }
  }
  World world;
  Entity gone = world.spawn();
  world.despawn(gone);
  // An entity that is already gone gets its own outcome, and nothing is inserted.
  EXPECT_EQ(finish_section(world, gone, "Audio", gamesys::audio::AudioSource{}, false, false),
            SectionOutcome::vanished);
}

// A stored NaN compared with its own copy counts as unchanged, in every component a
// section writes back; a real difference is written. Only the write takes write access.
template <class C>
void check_nan_and_difference(const char* name, C with_nan, const std::function<void(C&)>& change) {
  World world;
  Entity e = world.spawn();
  world.insert(e, with_nan);
  // The counter shows whether write access was taken at all, which comparing values afterwards
  // could not.
  const std::uint64_t before = world.component_changes();
  // A NaN never equals itself under plain ==, so such a comparison would write the component on
  // every frame.
  EXPECT_EQ(finish_section(world, e, "X", with_nan, false, true), SectionOutcome::unchanged) << name;
  EXPECT_EQ(world.component_changes(), before) << name;
  C changed = with_nan;
  change(changed);
  EXPECT_FALSE(same_value(changed, with_nan)) << name;
  // The world still holds the NaN value here, because the first call wrote nothing.
  EXPECT_EQ(finish_section(world, e, "X", changed, false, true), SectionOutcome::written) << name;
  EXPECT_NE(world.component_changes(), before) << name;
}

TEST(FinishSection, NaNFieldsCountAsUnchangedThroughTheRecordTables) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  {
    post::PostVolume v;
    v.effects.fog.density = nan;
    // The changed field is not the NaN one, so the comparison has to tolerate the NaN and still
    // find the difference elsewhere.
    check_nan_and_difference<post::PostVolume>("post volume", v, [](auto& c) { c.effects.fog.shadow_samples = 13; });
  }
  {
    terrain::Terrain t;
    t.heights[5] = nan;
    // The difference sits just after the NaN at index 5, so the comparison must go on past that
    // element.
    check_nan_and_difference<terrain::Terrain>("terrain", t, [](auto& c) { c.heights[6] = 0.25f; });
  }
  {
    Script s;
    s.values["Speed"] = FieldValue(std::numeric_limits<double>::quiet_NaN());
    // A NaN inside a vector value must be tolerated just like the plain number above.
    s.values["Aim"] = FieldValue(FieldVector{1, std::numeric_limits<double>::quiet_NaN(), 0});
    check_nan_and_difference<Script>("script", s, [](auto& c) { c.values["Speed"] = FieldValue(2.0); });
  }
  {
    physics::Collider c;
    c.shape = physics::CapsuleShape{nan, 0.5f};
    // Both sides hold a capsule, so the difference has to be found inside the shape and not in its
    // kind.
    check_nan_and_difference<physics::Collider>("collider", c, [](auto& x) { x.shape = physics::CapsuleShape{1, 0.5f}; });
  }
  {
    physics::PathFollow p;
    p.points = {{0, nan, 0}};
    // Here the lists differ in length, with the NaN point still first in both.
    check_nan_and_difference<physics::PathFollow>("path", p, [](auto& x) { x.points.push_back({}); });
  }
  {
    physics::RigidBody b;
    b.mass = nan;
    check_nan_and_difference<physics::RigidBody>("rigid body", b, [](auto& x) { x.ccd = true; });
  }
  // Lists whose bits differ but whose values are the same: -0 and 0, NaNs of other payloads.
  EXPECT_TRUE(same_value(std::vector<float>{0.0f, nan}, std::vector<float>{-0.0f, -nan}));
  // A NaN matches another NaN but never a number.
  EXPECT_FALSE(same_value(std::vector<float>{0.0f, nan}, std::vector<float>{0.0f, 1.0f}));
  // Floats exactly: the smallest step is a difference.
  {
    gamesys::audio::AudioSource a;
    a.volume = nan;
    check_nan_and_difference<gamesys::audio::AudioSource>("audio", a, [](auto& x) { x.pitch = std::nextafter(1.0f, 2.0f); });
  }
}

// The ending counts only after a dot: "oggvorbis" and the bare "x" are picked by no list.
// Upper-case endings match, and the results keep the original spelling and the order of the input.
TEST(InspectorLists, FilesByLowerCasedEnding) {
  std::vector<std::string> files = {"sounds/Music.OGG", "sounds/beep.wav", "sounds/oggvorbis", "diagrams/logic.zdiagram",
                                    "scripts/enemy.x", "scripts/enemy.zx", "sprites/Hero.PNG", "models/ship.obj",
                                    "x"};
  auto picked = [&](const std::vector<std::string>& extensions) {
    return project_files_with_extensions(files, extensions);
  };
  EXPECT_EQ(picked(picker_extensions::audio_clip), (std::vector<std::string>{"sounds/Music.OGG", "sounds/beep.wav"}));
  EXPECT_EQ(picked(picker_extensions::diagram), (std::vector<std::string>{"diagrams/logic.zdiagram"}));
  EXPECT_EQ(picked(picker_extensions::script), (std::vector<std::string>{"scripts/enemy.x", "scripts/enemy.zx"}));
  EXPECT_EQ(picked(picker_extensions::image), (std::vector<std::string>{"sprites/Hero.PNG"}));
  EXPECT_EQ(picked(picker_extensions::model), (std::vector<std::string>{"models/ship.obj"}));
}

TEST(InspectorNames, NewScriptNameFromTheObject) {
  World world;
  Entity named = scene::spawn_with_transform(world, "Big Enemy", scene::Transform{});
  Entity bare = world.spawn();
  // Lower-cased, with the space turned into an underscore, so the name can serve as a file name.
  EXPECT_EQ(new_script_name(world, named), "big_enemy");
  // An entity without a name falls back to a fixed word, so the result is not empty.
  EXPECT_EQ(new_script_name(world, bare), "entity");
}

TEST(SectionHeader, SwitchedOffTitleIsFaded) {
  auto c = ui::section_header_colours(true, true);
  // The faded title keeps the colour 26, 24, 34 and lowers alpha to 115. Premultiplied, 26 * 115 /
  // 255 is 11.7, 24 gives 10.8 and 34 gives 15.3, which round to 12, 11 and 15.
  EXPECT_EQ(ui::premultiplied(c.title), (ui::Rgba8{12, 11, 15, 115}));
  EXPECT_EQ(ui::section_header_colours(true, false).title, IM_COL32(26, 24, 34, 255));
  EXPECT_EQ(ui::section_header_colours(false, true).muted, IM_COL32(145, 141, 158, 255));  // never faded
}

// Draws the real panel around replaceable bodies. Both e and bodies are read anew at each frame(),
// so a test may change either between frames. The constructor does not select e; tests that depend
// on the selection set it themselves.
struct PanelFixture : ::testing::Test {
  UiHarness h;
  ui::DrawnTextLog log;
  InspectorBodies bodies;
  Entity e;
  PanelFixture() {
    ui::apply_theme(false);
    e = scene::spawn_with_transform(world(), "Big Enemy", scene::Transform{});
  }
  World& world() { return h.state->world(); }
  void frame() {
    // Leaves only this frame's texts, so a missing entry means that it was not drawn this time.
    // Pointers found earlier must not be used after this.
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({360, 800});
      ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
      inspector_panel(*h.state, e, {}, {}, false, bodies);
      ImGui::End();
    });
  }
  // Presses and releases over the first drawn text over two frames, as a hand would.
  void press(std::string_view text) {
    // The text is looked up in the log, so a frame showing it must have been drawn before.
    h.click_text(log, text, [&] { frame(); }, {.by_hand = true, .frames_after = 1});
  }
};

TEST_F(PanelFixture, StubBodiesEditTheWorkingCopy) {
  world().insert(e, Script{"scripts/old.x", {}});
  world().insert(e, post::PostVolume{});
  int drawn = 0;
  // Counts calls and leaves the copy alone, which lets the test show that drawing by itself
  // changes nothing.
  bodies.post_volume = [&](post::PostVolume&) { ++drawn; };
  bodies.script = [&](Script& copy, std::span<const std::string>, EditorState&, Entity, ScriptRequests&) {
    // Touches only the working copy; the new path reaches the world through the panel's
    // write-back.
    copy.path = "scripts/new.x";
  };
  // Held by value, since a pointer into the world would be compared with itself.
  post::PostVolume before = *world().get<post::PostVolume>(e);
  frame();
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(*world().get<post::PostVolume>(e), before);
  EXPECT_EQ(world().get<Script>(e)->path, "scripts/new.x");
  EXPECT_TRUE(log.contains("Script"));
  EXPECT_FALSE(log.contains("Terrain"));  // no component, no section
}

TEST_F(PanelFixture, NewScriptIsAskedForByTheObjectsName) {
  world().insert(e, Script{});
  bodies.script = [&](Script&, std::span<const std::string>, EditorState&, Entity, ScriptRequests& r) {
    // The body merely raises the request; the panel acts on it after the body returns.
    r.new_script = true;
  };
  frame();  // without a project create_script refuses; the copy keeps its empty path
  EXPECT_EQ(world().get<Script>(e)->path, "");
}

// Needs a real project on disk, because creating the script writes a file. The stub asks for a
// script, and the test expects both the file and its project-relative path in the component.
TEST_F(PanelFixture, NewScriptInAProjectIsNamedAfterTheObject) {
  namespace fs = std::filesystem;
  std::random_device rd;
  // The random suffix keeps runs that share the temporary directory apart.
  fs::path dir = fs::temp_directory_path() / ("zub_inspector_script_" + std::to_string(rd()));
  fs::create_directories(dir);
  std::ofstream(dir / "zub.project") << "[project]\ntitle = \"T\"\nversion = \"1.0.0\"\nmain_scene = \"main.zscene\"\n"
                                        "[requirements.engine]\nversion = \"0.1\"\n";
  std::ofstream(dir / "main.zscene") << R"({"version": 1, "entities": []})";
  ASSERT_TRUE(h.state->open_project(dir));
  // Spawned into the world that the state holds after opening the project; the fixture's entity
  // was made before that.
  e = scene::spawn_with_transform(world(), "Big Enemy", scene::Transform{});
  world().insert(e, Script{});
  bodies.script = [&](Script&, std::span<const std::string>, EditorState&, Entity, ScriptRequests& r) {
    r.new_script = true;
  };
  // One frame only, as the stub would ask for another script on each further one.
  frame();
  EXPECT_EQ(world().get<Script>(e)->path, "scripts/big_enemy.x");
  EXPECT_TRUE(fs::exists(dir / "scripts/big_enemy.x"));
  std::error_code ec;
  // The error_code overload does not throw on a failed delete, so cleaning up cannot fail the
  // test.
  fs::remove_all(dir, ec);
}

TEST_F(PanelFixture, RemovingTerrainTurnsTheBrushOffAndClearsTheSwitch) {
  world().insert(e, terrain::Terrain{});
  // Switched off beforehand, so the last check shows that removal clears the entry and not merely
  // that none existed.
  set_feature_disabled(world(), e, "Terrain", true);
  h.state->sculpt_tool = 2;
  bodies.terrain = [](terrain::Terrain&, TerrainExtras& x) { x.brush_radius = 9; };
  frame();
  EXPECT_EQ(h.state->brush_size, 9);  // the extras are written back
  // Drawing the section leaves the active tool alone; only the removal below resets it.
  EXPECT_EQ(h.state->sculpt_tool, 2);
  press("✖");
  EXPECT_FALSE(world().has<terrain::Terrain>(e));
  EXPECT_EQ(h.state->sculpt_tool, 255);
  EXPECT_FALSE(feature_disabled(world(), e, "Terrain"));
}

TEST_F(PanelFixture, CreateRigOnAModelWithoutOne) {
  world().insert(e, Model{});
  h.state->selected = e;
  // Canvas mode, the 2D camera and a sculpt tool all start active, so the checks below show that
  // creating a rig leaves each of them.
  h.state->canvas_mode = true;
  h.state->editor_camera.is_2d = true;
  h.state->sculpt_tool = 1;
  frame();
  press("Create rig");
  EXPECT_TRUE(world().has<rig::Rig>(e));
  EXPECT_TRUE(h.state->rig_mode);
  EXPECT_FALSE(h.state->canvas_mode);
  EXPECT_FALSE(h.state->editor_camera.is_2d);
  EXPECT_EQ(h.state->sculpt_tool, 255);
  frame();
  EXPECT_FALSE(log.contains("Create rig"));
  h.state->playing = true;
  // Takes the rig away again, so that playing is the only reason left for the button to be
  // missing.
  world().remove<rig::Rig>(e);
  frame();
  EXPECT_FALSE(log.contains("Create rig"));  // never while playing
}

TEST_F(PanelFixture, RigVolumeUnderARiggedModelShowsOnlyItsSections) {
  world().insert(e, Model{});
  world().insert(e, rig::Rig{});
  Entity volume = scene::spawn_with_transform(world(), "Arm", scene::Transform{});
  // The volume must hang under the rigged model, since its owner is found through the parent.
  scene::set_parent(world(), volume, e, 0);
  world().insert(volume, rig::RigVolume{});
  // A component that would normally get a section, so its absence from the log shows that the
  // usual sections are skipped.
  world().insert(volume, Script{});
  h.state->selected = volume;
  selected_rig_owner(*h.state);
  EXPECT_EQ(selected_rig_owner(*h.state), e);
  int volume_sections = 0;
  bodies.rig_volume_section = [&](EditorState&, Entity, bool) { ++volume_sections; };
  // frame() draws whatever e names, so it has to point at the volume from here on.
  e = volume;
  frame();
  EXPECT_EQ(volume_sections, 1);
  EXPECT_FALSE(log.contains("Script"));
}

// A tile 4 units wide with 5 samples per side, so samples lie 1 unit apart. Heights are stored row
// by row: index row * 5 + column, 25 in total.
terrain::Terrain flat_terrain(float fill) {
  terrain::Terrain t;
  t.size = 4;
  t.resolution = 5;
  t.heights.assign(25, fill);
  return t;
}

// Changing heights on a tile that shares its group with a neighbour pulls the neighbour's touching
// edge to the new values. In the first row e is flattened to 0, so the neighbour's west column
// goes from 5 to 0 while the next column stays 3. Without a height change, or without a shared
// group, the mismatch of 5 against 3 stays.
TEST_F(PanelFixture, NewHeightsOnAStitchedTileWeldTheGroup) {
  struct Case {
    const char* name;
    const char* neighbour_group;
    bool flatten;  // else only `collide` changes
    bool stitched;
    float neighbour_edge, neighbour_inner;  // after the frame
  };
  const Case cases[] = {
      {"flattened stitched tile", "hills", true, true, 0, 3},
      {"other field only", "hills", false, true, 5, 3},
      {"flattened lone tile", "elsewhere", true, false, 5, 3},
  };
  for (const Case& c : cases) {
    // Puts fresh heights back for each case, as the previous one may have flattened them.
    world().insert(e, flat_terrain(3));
    set_stitch_group(world(), e, "hills");
    scene::Transform east_of_it;
    // One tile width to the east, so the east edge of e and the west edge of the neighbour
    // coincide.
    east_of_it.translation = {4, 0, 0};
    Entity neighbour = scene::spawn_with_transform(world(), "East", east_of_it);
    terrain::Terrain n = flat_terrain(3);
    // Column 0 of each row: indices 0, 5, 10, 15 and 20.
    for (int row = 0; row < 5; ++row) n.heights[row * 5] = 5;  // its west edge disagrees
    world().insert(neighbour, n);
    set_stitch_group(world(), neighbour, c.neighbour_group);
    // Stays empty if the body never runs, which the comparison below tells apart from false.
    std::optional<bool> in_group;
    bodies.terrain = [&](terrain::Terrain& copy, TerrainExtras& x) {
      // Belonging to a named group is not enough: with the neighbour in "elsewhere" the tile
      // counts as not stitched.
      in_group = x.in_stitch_group;
      if (c.flatten) std::fill(copy.heights.begin(), copy.heights.end(), 0.0f);
      else copy.collide = false;
    };
    frame();
    EXPECT_EQ(in_group, c.stitched) << c.name;
    terrain::Terrain stored = *world().get<terrain::Terrain>(neighbour);
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(stored.heights[row * 5], c.neighbour_edge) << c.name << " row " << row;
      EXPECT_EQ(stored.heights[row * 5 + 1], c.neighbour_inner) << c.name << " row " << row;  // never blended
    }
    // Index 4 is the last column of the first row, on the shared edge. It keeps the edited tile's
    // 0 or 3 and does not take the neighbour's 5.
    EXPECT_EQ(world().get<terrain::Terrain>(e)->heights[4], c.flatten ? 0 : 3) << c.name;  // the tile keeps its own
    // Otherwise the next case would find two neighbours in the same place.
    world().despawn(neighbour);
  }
}

// A physics service that knows one body's velocity.
struct OneBody final : collider::PhysicsService {
  Entity body;
  Vec3 velocity;
  OneBody(Entity b, Vec3 v) : body(b), velocity(v) {}
  // Answers for the one body and gives nullopt for others, so a lookup of the wrong entity shows
  // up as a missing velocity. The remaining overrides do nothing or return empty results.
  std::optional<Vec3> linear_velocity(Entity e) const override {
    return e == body ? std::optional<Vec3>(velocity) : std::nullopt;
  }
  void set_linear_velocity(Entity, Vec3) override {}
  std::optional<Vec3> angular_velocity(Entity) const override { return std::nullopt; }
  void set_angular_velocity(Entity, Vec3) override {}
  void apply_impulse(Entity, Vec3) override {}
  void add_force(Entity, Vec3) override {}
  std::optional<collider::PhysicsHit> raycast(Vec3, Vec3, float, std::optional<Entity>) const override {
    return std::nullopt;
  }
  std::optional<collider::PhysicsHit> raycast_layers(Vec3, Vec3, float, std::optional<Entity>,
                                                     std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<Entity> overlap_sphere(Vec3, float, std::optional<Entity>, std::uint32_t) const override { return {}; }
  std::optional<collider::PhysicsHit> sphere_cast(Vec3, Vec3, float, float, std::optional<Entity>,
                                                  std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<Entity> contacts(Entity) const override { return {}; }
  void suspend_gravity(Entity, bool) override {}
  Vec3 gravity() const override { return {}; }
  void set_gravity(Vec3) override {}
};

// The stopped row keeps a service that knows the velocity, so its empty result can come only from
// not playing.
TEST_F(PanelFixture, PhysicsShowsTheLiveVelocityOnlyWhilePlaying) {
  world().insert(e, physics::RigidBody{});
  struct Case {
    const char* name;
    bool playing, service;
    std::optional<Vec3> live;
  };
  const Case cases[] = {
      {"playing", true, true, Vec3{1, -2, 3}},
      {"stopped", false, true, std::nullopt},
      {"no physics resource", true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Clears the service left by the previous case; the last row relies on there being none.
    world().remove_resource<collider::Physics>();
    if (c.service) world().insert_resource(collider::Physics{std::make_unique<OneBody>(e, Vec3{1, -2, 3})});
    h.state->playing = c.playing;
    // The outer optional tells whether the body ran, the inner one is the velocity it was given. A
    // plain optional could not tell "not drawn" from "no live velocity".
    std::optional<std::optional<Vec3>> shown;
    bodies.rigid_body = [&](physics::RigidBody&, bool, std::optional<Vec3> live, bool&) { shown = live; };
    frame();
    ASSERT_TRUE(shown) << c.name;
    EXPECT_EQ(*shown, c.live) << c.name;
  }
}

// The stopped row has a voice in the table for this entity and must still report none, and a
// missing table must count as no voice.
TEST_F(PanelFixture, AudioSourceSeesTheGamesVoiceOnlyWhilePlaying) {
  world().insert(e, gamesys::audio::AudioSource{});
  struct Case {
    const char* name;
    bool playing, table, holds;
    bool voice;
  };
  const Case cases[] = {
      {"playing with a voice", true, true, true, true},
      {"playing without one", true, true, false, false},
      {"stopped", false, true, true, false},
      {"no voice table", true, false, false, false},
  };
  for (const Case& c : cases) {
    world().remove_resource<::zub::audio::Audio>();
    if (c.table) {
      ::zub::audio::Audio a = ::zub::audio::new_audio(false);
      if (c.holds) a.emitters[e] = 5;
      // A voice of another entity, so the panel has to look up e itself; a table that is merely
      // not empty must not count.
      a.emitters[Entity{77, 1}] = 6;
      world().insert_resource(std::move(a));
    }
    h.state->playing = c.playing;
    std::optional<bool> seen;
    bodies.audio_source = [&](gamesys::audio::AudioSource&, const AudioExtras& x, AudioRequests&) {
      seen = x.has_voice;
    };
    frame();
    EXPECT_EQ(seen, c.voice) << c.name;
  }
}

// A sound request travels from the body through the panel to the SoundCommands resource. It is
// dropped when that resource is missing or when the component is removed in the same frame.
TEST_F(PanelFixture, SoundRequestsGoToTheQueueUnlessTheSourceIsRemoved) {
  world().insert(e, gamesys::audio::AudioSource{});
  world().insert_resource(SoundCommands{});
  // Captured by reference, so the test can turn requests on and off between frames without
  // replacing the body.
  bool ask = false;
  bodies.audio_source = [&](gamesys::audio::AudioSource&, const AudioExtras&, AudioRequests& r) {
    if (ask) r.sound = PlayEntitySound{e};
  };
  // Fetches the resource on each call, because it is removed and inserted again during the test.
  auto queued = [&] { return world().get_resource<SoundCommands>()->commands.size(); };

  frame();
  EXPECT_EQ(queued(), 0u);
  ask = true;
  frame();
  ASSERT_EQ(queued(), 1u);
  auto* play = std::get_if<PlayEntitySound>(&world().get_resource<SoundCommands>()->commands[0]);
  ASSERT_TRUE(play);
  EXPECT_EQ(play->entity, e);

  // Without a queue the request is dropped.
  world().remove_resource<SoundCommands>();
  frame();
  // The panel must not create a queue of its own to hold the request.
  EXPECT_FALSE(world().has_resource<SoundCommands>());

  // Asked for in the frame that removes the component: dropped.
  world().insert_resource(SoundCommands{});
  ask = false;
  frame();
  const ui::DrawnText* remove = log.find("✖");
  ASSERT_TRUE(remove);
  // Computed now, since the next frame clears the log that holds the rectangle.
  Vec2 at{(remove->rect.min.x + remove->rect.max.x) * 0.5f, (remove->rect.min.y + remove->rect.max.y) * 0.5f};
  h.move(at);
  frame();
  h.button_down(0, at);
  frame();
  // Turned on just before the release, the frame in which the click on the cross completes. The
  // click is spelled out instead of using press(), because a request in an earlier frame would be
  // queued properly and hide the result.
  ask = true;
  h.button_up(0, at);
  frame();
  EXPECT_FALSE(world().has<gamesys::audio::AudioSource>(e));
  EXPECT_EQ(queued(), 0u);
}

}  // namespace
}  // namespace zub::editor::inspector
