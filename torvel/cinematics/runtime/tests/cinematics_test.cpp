// Cinematic records, the enabling check, shot timing, skipping and the camera
// hand-back, on small worlds stepped frame by frame.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <fstream>
#include <random>

#include "zub/cinematics/module.hpp"
#include "zub/core/log.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/input/input.hpp"
#include "zub/json/reader.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::cinematics;

namespace {

// Bad JSON fails the test but hands back a default value, so the remaining checks still run.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value{};
}

// Copies the entity's present extra data first, so setting one key keeps the others.
void set_extra(World& w, Entity e, std::string key, std::string_view text) {
  gamesys::scene_file::ExtraData extra;
  if (auto old = w.get<gamesys::scene_file::ExtraData>(e)) extra = *old;
  extra.values.insert_or_assign(std::move(key), parse(text));
  w.insert(e, extra);
}

// A small scene with an active main camera and a director whose two child shots last 1 s and 2 s.
// Each Stage has its own temporary folder for the lock file and deletes it at the end.
struct Stage {
  std::filesystem::path root;
  World world;
  Entity main_camera, director, shot_a, shot_b;

  // No fade-in by default, so the overlay starts clear, and a fade-out of 0.5 s. The default lock
  // text is what switches the system on.
  explicit Stage(std::string_view director_json = R"({"name": "Intro", "fade_in": 0, "fade_out": 0.5})",
                 std::string_view lock = "[[torvel]]\nid = \"zub.cinematics\"\n") {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("zub_cinematics_" + std::to_string(rd()));
    std::filesystem::create_directories(root);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // first frame.
    std::ofstream(root / "torvels.lock") << lock;
    resource::Resources res;
    res.root = root;
    world.insert_resource(res);
    world.insert_resource(core::Time{});
    world.insert_resource(core::Console{});
    world.insert_resource(gamesys::CinematicControl{});
    world.insert_resource(gamesys::CinematicOverlay{});
    world.insert_resource(gamesys::DiagramEvents{});
    world.insert_resource(CinematicsState{});

    scene::Transform at_main;
    at_main.translation = {0, 1, 10};
    main_camera = scene::spawn_with_transform(world, "Main", at_main);
    world.insert(main_camera, gamesys::Camera{});
    director = scene::spawn_with_transform(world, "Director", {});
    set_extra(world, director, "cinematic", director_json);
    scene::Transform at_a;
    at_a.translation = {5, 0, 0};
    shot_a = scene::spawn_with_transform(world, "A", at_a);
    gamesys::Camera off;
    // Shot cameras start inactive, so one that is active in a test was switched on by playback.
    off.active = false;
    world.insert(shot_a, off);
    set_extra(world, shot_a, "cinematic_shot", R"({"duration": 1, "caption": "first"})");
    // A is attached before B, which makes A shot 0 and B shot 1.
    scene::set_parent(world, shot_a, director, scene::append_position);
    scene::Transform at_b;
    at_b.translation = {-5, 0, 0};
    shot_b = scene::spawn_with_transform(world, "B", at_b);
    gamesys::Camera b_cam;
    b_cam.active = false;
    // A field of view of 40 with a zoom_to of 20 gives the zoom test round numbers.
    b_cam.projection = gamesys::Perspective{40, 0.05f, 500};
    world.insert(shot_b, b_cam);
    set_extra(world, shot_b, "cinematic_shot", R"({"duration": 2, "zoom_to": 20})");
    scene::set_parent(world, shot_b, director, scene::append_position);
    // Playback reads world poses, so the matrices must be filled in before the first frame.
    scene::propagate_transforms(world);
  }
  ~Stage() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root, ec);
  }

  // Plays the system's steps in their order: put authored poses back, run, then the stop check. A
  // paused frame has only the stop check, which finds that nothing ran and hands the cameras back.
  void frame(float dt, bool paused = false) {
    world.resource_mut<core::Time>()->delta = paused ? 0 : dt;
    if (!paused) cinematics_restore(world);
    if (!paused) run_cinematics(world);
    cinematics_stop(world);
  }
  // Only queues the request; it takes effect in the next unpaused frame.
  void play(std::string name) {
    world.resource_mut<gamesys::CinematicControl>()->commands.emplace_back(gamesys::PlayCinematic{std::move(name)});
  }
  bool active(Entity e) { return world.get<gamesys::Camera>(e)->active; }
  // Each event must carry a text value, or reading it throws and fails the test.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : world.resource<gamesys::DiagramEvents>()->events)
      out.push_back(e.name + ":" + std::get<std::string>(e.value.value().data));
    return out;
  }
};

}  // namespace

// Covers both record shapes, the type rule and the defaults. 0.6 is the default fade-in, which
// shows up wherever a row does not set one.
TEST(CinematicRecords, ReadByTheOneRule) {
  struct Row {
    const char* json;
    bool ok;
    std::string name;
    bool play_on_start;
    float fade_in;
  };
  const Row rows[] = {
      {"{}", true, "", false, 0.6f},
      {R"(["Intro", true])", true, "Intro", true, 0.6f},
      {R"({"fade_in": 2, "unknown": [1]})", true, "", false, 2.0f},
      {R"(["a", false, true, true, 1, 1, false, 8])", false, "", false, 0},
      {"true", false, "", false, 0},
      {R"({"name": null})", false, "", false, 0},
      {R"({"name": 3})", false, "", false, 0},
      {R"({"Name": 3})", true, "", false, 0.6f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    auto d = read_director(parse(row.json));
    ASSERT_EQ(d.has_value(), row.ok);
    // Refused records have no fields to compare.
    if (!d) continue;
    EXPECT_EQ(d->name, row.name);
    EXPECT_EQ(d->play_on_start, row.play_on_start);
    EXPECT_EQ(d->fade_in, row.fade_in);
    EXPECT_TRUE(d->letterbox);
  }
  // The spelling is stored as given; case is dealt with only when playback compares it.
  auto shot = read_shot_record(parse(R"({"transition": "BLEND"})"));
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->transition, "BLEND");
  EXPECT_EQ(shot->duration, 3.0f);
}

// The blank name of the Stage's director has to fall back to its Name, while " Spaced " must
// survive untrimmed.
TEST(CinematicRecords, DirectorsAndShotsOfTheScene) {
  Stage s(R"({"name": "  "})");
  Entity other = scene::spawn_with_transform(s.world, "Other", {});
  set_extra(s.world, other, "cinematic", R"({"name": " Spaced "})");
  Entity hidden = scene::spawn_with_transform(s.world, "Hidden", {});
  set_extra(s.world, hidden, "cinematic", "{}");
  // The key is "cinematic", so this also shows that disabling a feature ignores case.
  gamesys::set_feature_disabled(s.world, hidden, "CINEMATIC", true);
  auto directors = collect_directors(s.world);
  ASSERT_EQ(directors.size(), 2u);
  EXPECT_EQ(directors[0].name, "Director");  // blank name: the entity's Name
  EXPECT_EQ(directors[1].name, " Spaced ");

  // With B disabled only A is selected, yet build_shot_entries still returns an entry for B when
  // asked for it directly.
  gamesys::set_feature_disabled(s.world, s.shot_b, "cinematic_shot", true);
  auto shots = select_shots(s.world, scene::collect_subtree(s.world, s.director), s.director);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0], s.shot_a);
  auto entries = build_shot_entries(s.world, {s.shot_a, s.shot_b});
  EXPECT_TRUE(entries[0].has_fov);
  EXPECT_EQ(entries[1].settings.duration, 3.0f);  // unreadable now: defaults
}

// Only a boolean false switches an entry off, so the text "no" leaves it on. A disabled entry
// followed by an enabled one counts as on, ids are compared with their case, and text that does
// not parse means off.
TEST(CinematicsEnabled, LockEntries) {
  const std::pair<const char*, bool> rows[] = {
      {"[[torvel]]\nid = \"zub.cinematics\"\n", true},
      {"[[torvel]]\nid = \"zub.cinematics\"\nenabled = \"no\"\n", true},
      {"[[torvel]]\nid = \"zub.cinematics\"\nenabled = false\n", false},
      {"[[torvel]]\nid = \"zub.cinematics\"\nenabled = false\n[[torvel]]\nid = \"zub.cinematics\"\n", true},
      {"[[torvel]]\nid = \"Zub.Cinematics\"\n", false},
      {"torvel = 3\n", false},
      {"not toml [", false},
  };
  for (auto [text, want] : rows) EXPECT_EQ(cinematics_enabled(text), want) << text;
}

TEST(CinematicPlayback, ShotsFollowTheirDurationsAndEndWithEvents) {
  Stage s;
  // A first frame of zero length lets the one-time checks happen before the request.
  s.frame(0.0f);
  s.play("intro");  // names match without regard to ASCII case
  struct Step {
    float dt;
    std::uint64_t shot;
    bool a_active, b_active, main_active, playing;
  };
  // Shot A's time runs 0.5, 0.9, 1.1 and passes its 1 s in the third step. B then counts from
  // zero: 1.0, then 2.5, past its 2 s.
  const Step steps[] = {
      {0.5f, 0, true, false, false, true},  // shot A holds 1 s
      {0.4f, 0, true, false, false, true},
      {0.2f, 1, false, true, false, true},  // A's time is used up
      {1.0f, 1, false, true, false, true},
      {1.5f, 0, false, false, true, false},  // B's 2 s are over: ended, cameras back
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    s.frame(steps[i].dt);
    auto control = s.world.resource<gamesys::CinematicControl>();
    EXPECT_EQ(control->current.has_value(), steps[i].playing);
    // After the end the shot index is reset to 0, so it is compared only while playing.
    if (steps[i].playing) {
      EXPECT_EQ(control->shot, steps[i].shot);
    }
    EXPECT_EQ(s.active(s.shot_a), steps[i].a_active);
    EXPECT_EQ(s.active(s.shot_b), steps[i].b_active);
    EXPECT_EQ(s.active(s.main_camera), steps[i].main_active);
  }
  // The start event carries the name as requested, the finish event the director's own spelling.
  EXPECT_EQ(s.events(), (std::vector<std::string>{"CinematicStarted:intro", "CinematicFinished:Intro"}));
  // The graceful end fades back from black; the field of view returned.
  EXPECT_EQ(s.world.resource<gamesys::CinematicOverlay>()->fade, 1.0f);
  // B was zoomed towards 20 while it played, so 40 shows that the authored value was put back.
  EXPECT_EQ(std::get<gamesys::Perspective>(s.world.get<gamesys::Camera>(s.shot_b)->projection).fov_y, 40.0f);
  // 0.6 s exceeds the 0.5 s fade-out, so this one frame completes it and the playback is dropped.
  s.frame(0.6f);
  EXPECT_EQ(s.world.resource<gamesys::CinematicOverlay>()->fade, 0.0f);
  EXPECT_FALSE(s.world.resource<CinematicsState>()->playback);
}

TEST(CinematicPlayback, OverlayCaptionLetterboxAndZoom) {
  Stage s;
  s.frame(0);
  s.play("Intro");
  // 0.225 of 0.45 s is 0.5, which smoothstep leaves at 0.5.
  s.frame(0.225f);  // half the letterbox ramp
  auto overlay = *s.world.resource<gamesys::CinematicOverlay>();
  EXPECT_EQ(overlay.caption, "first");
  EXPECT_FLOAT_EQ(overlay.letterbox, 0.5f);
  EXPECT_EQ(overlay.fade, 0.0f);
  // Brings A to 1.025 s and so switches to B, whose own time starts at zero.
  s.frame(0.8f);
  s.frame(1.0f);  // shot B half way: zoom from 40 towards 20
  // One of B's two seconds gives a weight of 0.5: 40 + (20 - 40) * 0.5 = 30.
  EXPECT_FLOAT_EQ(std::get<gamesys::Perspective>(s.world.get<gamesys::Camera>(s.shot_b)->projection).fov_y, 30.0f);
  EXPECT_EQ(s.world.resource<gamesys::CinematicOverlay>()->caption, "");
  // The last 0.5 s fade to black.
  s.frame(0.75f);
  // The total is now 2.775 of 3 s, which leaves 0.225 s of the 0.5 s fade: smoothstep(1 - 0.45) is
  // about 0.57.
  EXPECT_GT(s.world.resource<gamesys::CinematicOverlay>()->fade, 0.4f);
}

// Three ways to end early: a key press, which respects skippable, a skip request, which does not,
// and a stop event. finishing_after tells whether a fade-out phase follows.
TEST(CinematicPlayback, SkipAndStopRequests) {
  struct Row {
    const char* what;
    const char* director;
    bool by_input;
    bool stop;
    bool finishing_after;
  };
  const Row rows[] = {
      {"skip input", R"({"name": "Intro"})", true, false, true},
      {"skip input ignored when not skippable", R"({"name": "Intro", "skippable": false})", true, false, false},
      {"skip request ends even an unskippable one", R"({"name": "Intro", "skippable": false})", false, false, true},
      {"skip with no fade-out ends at once", R"({"name": "Intro", "fade_out": 0})", false, false, false},
      {"stop ends at once", R"({"name": "Intro"})", false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Stage s(row.director);
    // The stage has no Input resource of its own; without one playback reads no skip keys.
    s.world.insert_resource(input::Input{});
    s.frame(0);
    s.play("Intro");
    s.frame(0.1f);
    if (row.by_input) {
      // The skip list says "Escape", so the lookup has to ignore case.
      s.world.resource_mut<input::Input>()->keys_pressed.insert("escape");
    } else if (row.stop) {
      s.world.resource_mut<gamesys::DiagramEvents>()->events.push_back({"StopCinematic", {}, std::nullopt});
    } else {
      s.world.resource_mut<gamesys::CinematicControl>()->commands.emplace_back(gamesys::SkipShot{});
    }
    s.frame(0.1f);
    auto state = s.world.resource<CinematicsState>();
    // A fade-out in progress counts as ended, since the shots are over by then.
    bool ended = !state->playback || state->playback->finishing;
    // Only a key press on an unskippable director is expected to have no effect. Among the rows,
    // the word "false" occurs only in the unskippable directors.
    bool skipped = !(row.by_input && std::string_view(row.director).find("false") != std::string_view::npos);
    EXPECT_EQ(ended, skipped);
    EXPECT_EQ(state->playback && state->playback->finishing, row.finishing_after);
    if (skipped) {
      // The main camera is back as soon as the fade-out begins, not when it is over.
      EXPECT_TRUE(s.active(s.main_camera));
    }
  }
}

// Of the three events only the second is a request: the first has a number where a text belongs,
// the third another name. No director is called "Nope", so that request has to warn.
TEST(CinematicPlayback, EventsStartAndFailuresWarn) {
  Stage s;
  s.frame(0);
  auto log = log::get("zub_core");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // Collects the log lines of this one frame, so the test can count how often the warning is
  // written.
  log->sinks().push_back(sink);
  {
    auto& events = s.world.resource_mut<gamesys::DiagramEvents>()->events;
    events.push_back({"PlayCinematic", zub::gamedata::Value{1.0}, std::nullopt});
    events.push_back({"PlayCinematic", zub::gamedata::Value{std::string("Nope")}, std::nullopt});
    events.push_back({"Other", zub::gamedata::Value{std::string("x")}, std::nullopt});
  }
  s.frame(0.1f);
  // Taken off again before the assertions, because a failed ASSERT leaves the test at once and the
  // logger would keep the sink.
  log->sinks().pop_back();
  {
    // The request was taken before any diagram saw it: it stays, marked, for the
    // diagrams of the next frame; the one without a text and the unrelated one stay too.
    auto left = s.world.resource<gamesys::DiagramEvents>();
    // All three are left, in their old order, and only the second is marked as taken.
    ASSERT_EQ(left->events.size(), 3u);
    EXPECT_EQ(left->events[0].name, "PlayCinematic");
    EXPECT_FALSE(left->events[0].cinematics_taken);
    EXPECT_EQ(left->events[1].name, "PlayCinematic");
    EXPECT_TRUE(left->events[1].cinematics_taken);
    EXPECT_EQ(left->events[2].name, "Other");
  }
  const auto& lines = s.world.resource<core::Console>()->lines;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().source, "cinematics");
  EXPECT_EQ(lines.back().text, "no cinematic named \"Nope\" in this scene");
  // Logged once, by the Console.
  std::vector<std::string> logged = sink->last_formatted();
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& l) { return l.find("no cinematic named") != std::string::npos; }),
            1)
      << ::testing::PrintToString(logged);
  // A marked request is not taken a second time.
  std::size_t before = lines.size();
  s.frame(0.1f);
  // A second attempt would add another warning, so an unchanged line count shows that the mark was
  // respected.
  EXPECT_EQ(s.world.resource<core::Console>()->lines.size(), before);
}

TEST(CinematicPlayback, RequestsAfterTheDiagramsPlayAtOnceAndStayForThem) {
  Stage s;
  s.frame(0);
  // As a script's LateUpdate emits it, after the diagrams ran.
  s.world.resource_mut<gamesys::DiagramEvents>()->events.push_back(
      {"PlayCinematic", zub::gamedata::Value{std::string("intro")}, std::nullopt});
  // One frame takes the request, starts the cinematic and shows shot A.
  s.frame(0.1f);
  EXPECT_TRUE(s.active(s.shot_a));
  auto left = s.world.resource<gamesys::DiagramEvents>();
  // The marked request stays, and the start event is appended behind it because it is emitted
  // afterwards.
  ASSERT_EQ(left->events.size(), 2u);
  EXPECT_EQ(left->events[0].name, "PlayCinematic");
  EXPECT_TRUE(left->events[0].cinematics_taken);
  EXPECT_EQ(left->events[1].name, "CinematicStarted");
}

// The lock file is empty, so neither the automatic start nor the queued request may begin
// anything.
TEST(CinematicPlayback, OffWithoutTheLockDiscardsRequests) {
  Stage s(R"({"name": "Intro", "play_on_start": true})", "");
  s.play("Intro");
  s.frame(0.1f);
  auto control = s.world.resource<gamesys::CinematicControl>();
  EXPECT_FALSE(control->available);
  // The request is thrown away rather than kept for later.
  EXPECT_TRUE(control->commands.empty());
  EXPECT_TRUE(s.active(s.main_camera));
}

TEST(CinematicPlayback, PausingPutsTheCamerasBack) {
  Stage s(R"({"name": "Intro", "play_on_start": true})");
  s.frame(0.1f);  // started by itself
  ASSERT_TRUE(s.active(s.shot_a));
  // Nothing runs in this frame, so the stop check restores cameras, transforms and overlay and
  // drops the playback.
  s.frame(0, true);
  EXPECT_TRUE(s.active(s.main_camera));
  EXPECT_FALSE(s.active(s.shot_a));
  EXPECT_EQ(s.world.get<scene::Transform>(s.shot_a)->translation, (Vec3{5, 0, 0}));
  EXPECT_FALSE(s.world.resource<CinematicsState>()->playback);
  // After 0.1 s the bars had begun to slide in; they must be gone, not frozen part of the way.
  EXPECT_EQ(s.world.resource<gamesys::CinematicOverlay>()->letterbox, 0.0f);
  // Running again starts afresh: the automatic start comes back.
  s.frame(0.1f);
  // No request was made, so only a renewed automatic start can have activated A.
  EXPECT_TRUE(s.active(s.shot_a));
}

// Uses the hardest direction, straight up, where the usual right axis vanishes and the fallback
// has to step in.
TEST(CinematicPlayback, LookAtAimsTheCamera) {
  Stage s;
  // The ideographic space, the no-break space and the blank around the name must all be trimmed
  // for the lookup to succeed. Five seconds keep shot A on during the check.
  set_extra(s.world, s.shot_a, "cinematic_shot", R"({"duration": 5, "look_at": "\u3000Target\u00a0 "})");
  scene::Transform at;
  at.translation = {5, 10, 0};  // straight above shot A
  scene::spawn_with_transform(s.world, "Target", at);
  scene::propagate_transforms(s.world);
  s.frame(0);
  s.play("Intro");
  s.frame(0.1f);
  Quat r = s.world.get<scene::Transform>(s.shot_a)->rotation;
  // A camera looks along its local -Z, so turning that axis gives the view direction.
  Vec3 forward = rotate(r, {0, 0, -1});
  EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
  // The right axis stays on world X, so the camera tilts upwards without rolling.
  EXPECT_NEAR(rotate(r, {1, 0, 0}).x, 1.0f, 1e-5f);
  // Between frames the camera carries its authored pose again.
  cinematics_restore(s.world);
  EXPECT_EQ(s.world.get<scene::Transform>(s.shot_a)->rotation, Quat::identity());
}
