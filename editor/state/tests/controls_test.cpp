/*
 * Exercises the editor's controls: key bindings with a primary and an alternate slot for each
 * shortcut, and the pointer gestures. Input tests give key events to the matching functions, which
 * remove the event they use. File tests take a record through the TOML parser, or through a save
 * and a read in a temporary folder. A missing or bad file makes loading fall back to the whole
 * defaults, while the parser and read_controls_from return the reason. Saving goes through a
 * temporary file, so a failed save must leave the old file as it was.
 */
#include "zub/editor/controls.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>


#include "scoped_env.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// Builds a key-down event; the third argument marks a repeat sent while the key is held.
KeyEvent press(std::string key, KeyModifiers m = {}, bool repeat = false) { return {std::move(key), true, repeat, m}; }
constexpr KeyModifiers ctrl{.ctrl = true};
constexpr KeyModifiers shift{.shift = true};

// Saves the record into the folder and reads the file back.
void expect_saved_and_read(const fs::path& dir, const Controls& c, const std::string& what) {
  // The assertion ends only this helper, not the calling test, so a loop over many records goes on
  // after a failed save.
  auto saved = save_controls_in(dir, c);
  ASSERT_TRUE(saved) << what << ": " << saved.error().chain();
  EXPECT_EQ(load_controls_from(dir), c) << what;
}

TEST(Controls, DefaultTexts) {
  Controls c;
  struct Case {
    Shortcut s;
    std::string_view text;
  } cases[] = {
      {Shortcut::redo, "Ctrl+Shift+Z / Ctrl+Y"},
      {Shortcut::delete_, "Delete / Backspace"},
      {Shortcut::save, "Ctrl+S"},
      {Shortcut::forward, "W"},
      {Shortcut::console, "Backtick"},
  };
  for (const auto& row : cases) EXPECT_EQ(shortcut_text(c, row.s), row.text) << shortcut_file_name(row.s);
  // The flags after the key are shift, alt, command and ctrl, in that order. Command and ctrl are
  // both shown as "Ctrl", which is why the word appears twice when both are set.
  EXPECT_EQ(binding_text({"Q", true, true, true, true}), "Ctrl+Ctrl+Alt+Shift+Q");
}

TEST(Controls, FileRules) {
  struct Case {
    const char* what;
    const char* text;
    bool accepted;
  } cases[] = {
      {"only gestures", "[gestures]\npan = \"middle\"\n", true},
      {"unknown shortcut", "[bindings.jump]\n[gestures]\npan = \"middle\"\n", false},
      {"binding without key", "[bindings.save.primary]\nshift = true\n", false},
      {"unknown gesture value", "[gestures]\npan = \"top\"\n", false},
      {"gesture of the wrong type", "[gestures]\nscroll_zoom = \"yes\"\n", false},
      {"flag of the wrong type", "[bindings.save.primary]\nkey = \"S\"\nshift = 1\n", false},
      {"unknown keys ignored", "extra = 1\n[bindings.save]\nnote = 2\n[bindings.save.primary]\nkey = \"K\"\nx = 3\n", true},
      {"not TOML", "[bindings\n", false},
  };
  // Only acceptance is compared here. Unknown keys are ignored at the top level and inside a
  // binding, but an unknown name under bindings is refused.
  for (const auto& c : cases) EXPECT_EQ(parse_controls_toml(c.text).has_value(), c.accepted) << c.what;

  // A file that names one gesture changes just that one; everything it leaves out keeps its
  // default.
  Controls pan = *parse_controls_toml("[gestures]\npan = \"middle\"\n");
  Controls expected;
  expected.gestures.pan = GestureButton::middle;
  EXPECT_EQ(pan, expected);

  // A shortcut's table replaces its default bindings as a whole, so an empty table unbinds it.
  // Leaving the table out would keep Ctrl+S.
  Controls unbound = *parse_controls_toml("[bindings.save]\n");
  EXPECT_EQ(shortcut_text(unbound, Shortcut::save), "Unbound");
  FrameInput input{{press("S", ctrl)}};
  EXPECT_FALSE(consume_shortcut(unbound, input, Shortcut::save));
}

TEST(Controls, MatchingKeyPresses) {
  Controls c;
  // Undo takes the repeated Ctrl+Z. Save passes over the repeated Ctrl+S and takes the fresh one
  // behind it, which leaves two events. A second try finds only the repeat and fails, and W is
  // still there for forward.
  FrameInput input{{press("Z", ctrl, true), press("S", ctrl, true), press("S", ctrl), press("W")}};
  EXPECT_TRUE(consume_shortcut(c, input, Shortcut::undo));  // repeats count for undo
  EXPECT_TRUE(consume_shortcut(c, input, Shortcut::save));
  ASSERT_EQ(input.events.size(), 2u);  // the repeated Ctrl+S stays, and W
  EXPECT_FALSE(consume_shortcut(c, input, Shortcut::save));
  EXPECT_TRUE(consume_shortcut(c, input, Shortcut::forward));

  // A press that reports command instead of ctrl matches the same default binding.
  FrameInput command{{press("D", {.command = true})}};
  EXPECT_TRUE(consume_shortcut(c, command, Shortcut::duplicate));

  // Key names are not folded to one case: a binding stored as "s" matches neither press. A binding
  // with the ctrl flag alone fires neither on Ctrl+F5 nor on plain F5.
  Controls odd = *parse_controls_toml(
      "[bindings.save.primary]\nkey = \"s\"\ncommand = true\n[bindings.play.primary]\nkey = \"F5\"\nctrl = true\n");
  FrameInput lower{{press("s", ctrl), press("S", ctrl), press("F5", ctrl), press("F5")}};
  EXPECT_FALSE(consume_shortcut(odd, lower, Shortcut::save));
  EXPECT_FALSE(consume_shortcut(odd, lower, Shortcut::play));
}

TEST(Controls, HeldKeysIgnoreTheFastCameraModifier) {
  Controls c;
  // The fields are the frame's events, its modifiers and the keys held down. Shift is down
  // together with W.
  FrameInput input{{}, shift, {"W"}};
  EXPECT_EQ(shortcut_held(c, input, Shortcut::forward), 1.0f);
  EXPECT_EQ(shortcut_held(c, input, Shortcut::back), 0.0f);
  // Shift is forgiven only while it is the fast camera modifier. With that set to none, Shift+W no
  // longer matches the plain W binding, so forward stops.
  c.gestures.fast_camera = GestureModifier::none;
  EXPECT_EQ(shortcut_held(c, input, Shortcut::forward), 0.0f);
}

TEST(Controls, SetBindingRefusesConflicts) {
  Controls c;
  auto taken = set_binding(c, Shortcut::play, BindingSlot::primary, Binding{"S"});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().chain(), "S is already assigned to Camera back / zoom out. Clear that binding first.");
  // A refused binding leaves the record exactly as it was.
  EXPECT_EQ(c, Controls{});
  // The conflict check leaves out the action being changed, so its two slots may hold the same
  // key.
  ASSERT_TRUE(set_binding(c, Shortcut::back, BindingSlot::alternate, Binding{"S"}));  // its own other slot
  ASSERT_TRUE(set_binding(c, Shortcut::play, BindingSlot::alternate, Binding{"P", false, false, true}));
  EXPECT_EQ(shortcut_text(c, Shortcut::play), "F5 / Ctrl+P");
  // An empty value clears the slot, and the text then shows the alternate alone, without a
  // separator.
  ASSERT_TRUE(set_binding(c, Shortcut::play, BindingSlot::primary, std::nullopt));
  EXPECT_EQ(shortcut_text(c, Shortcut::play), "Ctrl+P");
}

TEST(Controls, SaveAndLoadRoundTrip) {
  std::random_device rd;
  // A random suffix keeps runs at the same time, and leftovers of an earlier run, out of each
  // other's way.
  fs::path dir = fs::temp_directory_path() / ("zub_controls_" + std::to_string(rd()));
  // The settings file is looked for below this folder, in Zub/controls.toml, so the test does not
  // touch the settings of whoever runs it.
  test_support::ScopedEnv env("APPDATA", dir);
  EXPECT_EQ(load_controls(), Controls{});  // no file yet

  Controls c;
  ASSERT_TRUE(set_binding(c, Shortcut::play, BindingSlot::primary, Binding{"P", true, true, true}));
  // Clearing both slots has to survive the round trip as unbound; a file that merely left the
  // shortcut out would bring Ctrl+S back.
  ASSERT_TRUE(set_binding(c, Shortcut::save, BindingSlot::primary, std::nullopt));
  ASSERT_TRUE(set_binding(c, Shortcut::save, BindingSlot::alternate, std::nullopt));
  // The quotes and the backslash have to be escaped when written, or the file would not parse
  // again.
  c.bindings[Shortcut::rename].primary = Binding{"odd \"key\"\\", false, false, false, true};
  c.gestures.fast_camera = GestureModifier::alt;
  c.gestures.invert_scroll = true;
  auto saved = save_controls(c);
  ASSERT_TRUE(saved) << saved.error().chain();
  EXPECT_EQ(load_controls(), c);
  for (const auto& entry : fs::directory_iterator(dir / "Zub"))
    EXPECT_EQ(entry.path().filename(), "controls.toml");  // no temporary file left

  // One unknown action is enough to give up the whole file.
  std::ofstream(dir / "Zub/controls.toml") << "[bindings.jump]\n";
  EXPECT_EQ(load_controls(), Controls{});
  // A FIFO or a device in its place gives the defaults at once.
  fs::remove(dir / "Zub/controls.toml");
  // Opening a FIFO for reading normally blocks until something writes to it, which would hang the
  // editor at start-up.
  ASSERT_EQ(::mkfifo((dir / "Zub/controls.toml").c_str(), 0600), 0);
  EXPECT_EQ(load_controls(), Controls{});
  fs::remove(dir / "Zub/controls.toml");
  // A link to a device that never ends: reading until the end of the file would not return.
  fs::create_symlink("/dev/zero", dir / "Zub/controls.toml");
  EXPECT_EQ(load_controls(), Controls{});
  fs::remove_all(dir);
}

TEST(Controls, ReadingRulesOfTheWholeFile) {
  // Each error text is a part to be found anywhere in the full message, so a case can name just
  // the piece that matters.
  struct Case {
    const char* what;
    const char* text;
    const char* error;  // empty: accepted
  } cases[] = {
      {"empty file", "", ""},
      {"action that does not exist", "[bindings.jump]\n", "bindings.jump: names no editor action"},
      {"capitalised action", "[bindings.Save]\n", "bindings.Save: names no editor action"},
      {"capitalised button", "[gestures]\nselect = \"Left\"\n", "gestures.select: \"Left\" is not a pointer button"},
      {"empty inline table", "[gestures]\nselect = {}\n", "gestures.select: a table with 0 entries, not one name"},
      {"two names", "[gestures]\nselect = { left = {}, right = {} }\n", "gestures.select: a table with 2 entries"},
      {"name holding a number", "[gestures]\norbit = { middle = 1 }\n", "gestures.orbit.middle: holds an integer"},
      {"name holding a table that is not empty", "[gestures]\norbit = { middle = { a = 1 } }\n", "holds a table"},
      {"ctrl is not a modifier", "[gestures]\nfast_camera = \"ctrl\"\n", "\"ctrl\" is not a modifier"},
      {"gesture of a number", "[gestures]\npan = 1\n", "gestures.pan: an integer, not a name"},
      {"short binding array", "[bindings.save]\nprimary = [\"S\", true]\n", "needs 5 values"},
      {"binding array of the wrong types", "[bindings.save]\nprimary = [\"S\", 1, false, true, false]\n",
       "shift is an integer"},
      {"repeated key", "[gestures]\npan = \"left\"\npan = \"right\"\n", "line 3"},
      {"one-name tables", "[gestures]\norbit = { middle = {} }\nsculpt = { right = [] }\n", ""},
      // What the controls page never stores: it would bind one key twice.
      {"binding array of six values", "[bindings.play]\nprimary = [\"P\", false, false, false, false, true]\n",
       "needs 5 values"},
      {"another action's default", "[bindings.undo.primary]\nkey = \"S\"\ncommand = true\n",
       "Ctrl+S is assigned to both save and undo"},
      {"two stored actions on one key", "[bindings.play]\nprimary = [\"P\", false, false, false, false]\n"
                                        "[bindings.help]\nalternate = [\"P\", false, false, false, false]\n",
       "P is assigned to both play and help"},
      {"a default moved away first", "[bindings.save]\n[bindings.undo.primary]\nkey = \"S\"\ncommand = true\n", ""},
      {"one action's two slots alike", "[bindings.back]\nprimary = [\"S\", false, false, false, false]\n"
                                       "alternate = [\"S\", false, false, false, false]\n", ""},
      {"the same key with other modifiers", "[bindings.play.primary]\nkey = \"S\"\nshift = true\n", ""},
  };
  // Conflicts are judged on the final bindings, defaults included. Giving undo Ctrl+S clashes with
  // save's untouched default, but is accepted once an empty save table has freed the key. The same
  // key under other modifiers, or twice within one action, is no conflict.
  for (const Case& c : cases) {
    auto parsed = parse_controls_toml(c.text);
    // Handled first, because reading the error of a successful parse is only valid in the failure
    // message, which is evaluated when the check fails.
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(parsed) << c.what << ": " << parsed.error().chain();
      continue;
    }
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_NE(parsed.error().chain().find(c.error), std::string::npos) << c.what << ": " << parsed.error().chain();
  }
  EXPECT_EQ(*parse_controls_toml(""), Controls{});
  // A name may also be written as a table with a single entry whose value is an empty table or an
  // empty array.
  Controls tables = *parse_controls_toml("[gestures]\norbit = { middle = {} }\nsculpt = { right = [] }\n");
  EXPECT_EQ(tables.gestures.orbit, GestureButton::middle);
  EXPECT_EQ(tables.gestures.sculpt, GestureButton::right);

  Controls only_scroll = *parse_controls_toml("[gestures]\ninvert_scroll = true\n");
  Controls expected;
  expected.gestures.invert_scroll = true;
  EXPECT_EQ(only_scroll, expected);

  // The array form equals the table form; unknown keys inside a table are skipped.
  Controls as_array = *parse_controls_toml("[bindings.save]\nprimary = [\"S\", false, false, true, false]\n");
  // The five array values are key, shift, alt, command and ctrl, so the fourth one stands for
  // command = true here.
  Controls as_table = *parse_controls_toml("[bindings.save.primary]\nkey = \"S\"\ncommand = true\nnote = 1\n");
  EXPECT_EQ(as_array, as_table);
  EXPECT_EQ(as_array.bindings.at(Shortcut::save).primary, (Binding{"S", false, false, true, false}));

  // Giving only the primary also drops redo's default alternate, Ctrl+Y, because the table
  // replaces both slots.
  Controls redo = *parse_controls_toml("[bindings.redo.primary]\nkey = \"R\"\ncommand = true\n");
  EXPECT_EQ(bindings_for(redo, Shortcut::redo), (Bindings{Binding{"R", false, false, true}, std::nullopt}));
}

// Whatever is wrong with the file, the start-up read gives the whole defaults and
// tells no one: no Console line (and nothing logged, which the program test sees).
TEST(Controls, AFileThatDoesNotReadIsIgnoredSilently) {
  // Each case puts something different where the file belongs, then compares the silent load with
  // the read that reports why.
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("zub_controls_quiet_" + std::to_string(rd()));
  fs::create_directories(dir);
  const fs::path file = dir / "controls.toml";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"no file", [] {}, "controls.toml"},
      {"an action that does not exist", [&] { std::ofstream(file) << "[gestures]\norbit = \"middle\"\n[bindings.jump]\n"; },
       "bindings.jump: names no editor action"},
      {"not UTF-8", [&] { std::ofstream(file) << "a = \"\xff\"\n"; }, "line 1"},
      {"larger than a settings file", [&] { std::ofstream(file) << "# " << std::string(settings_file_limit, 'x'); },
       "controls.toml"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "controls.toml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left; mkfifo fails if the path already exists.
    fs::remove(file);
    c.make();
    EditorState state = new_editor_world();
    // Set before the load, which has to replace the whole record even when the file cannot be
    // used, not leave the old one in place.
    state.controls.gestures.pan = GestureButton::right;
    load_editor_controls(state, dir);
    EXPECT_EQ(state.controls, Controls{});  // the valid part is ignored too
    EXPECT_TRUE(state.log_console().lines.empty());
    // The same folder read through the function that does return its error, to show that the file
    // was refused for the intended reason.
    auto read = read_controls_from(dir);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().chain().find(c.reason), std::string::npos) << read.error().chain();
  }
  fs::remove_all(dir);
}

TEST(Controls, SavedFileHoldsEveryKeyAndEveryKeyName) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("zub_controls_keys_" + std::to_string(rd()));
  Controls c;
  c.gestures.orbit = GestureButton::middle;
  c.gestures.diagram_pan_right = false;
  // Two forms that differ from the defaults by what is absent: save with no binding at all, and
  // redo without its alternate.
  c.bindings[Shortcut::save] = {};
  c.bindings[Shortcut::redo] = {Binding{"R", false, false, true}, std::nullopt};
  ASSERT_TRUE(save_controls_in(dir, c));
  std::ifstream in(dir / "controls.toml");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every gesture is written, changed or not. Looking for a line break before the name and " = "
  // after it keeps "pan" from being found inside "alternate_pan".
  for (const char* key : {"select", "pan", "alternate_pan", "orbit", "alternate_orbit", "fast_camera", "canvas_draw",
                          "canvas_restart", "sculpt", "reverse_sculpt", "gizmo", "snap_gizmo", "diagram_multiselect",
                          "diagram_picker", "diagram_pan_left", "diagram_pan_middle", "diagram_pan_right",
                          "close_script_tab", "scroll_zoom", "invert_scroll"})
    EXPECT_NE(text.find(std::string("\n") + key + " = "), std::string::npos) << key;
  EXPECT_EQ(load_controls_from(dir), c);

  // Every key name the editor writes survives a save and a read.
  std::vector<std::string> names = {"Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter", "Space",
                                    "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "Copy", "Cut", "Paste",
                                    "Colon", "Comma", "Backslash", "Slash", "Pipe", "Questionmark",
                                    "Exclamationmark", "OpenBracket", "CloseBracket", "OpenCurlyBracket",
                                    "CloseCurlyBracket", "Backtick", "Minus", "Period", "Plus", "Equals",
                                    "Semicolon", "Quote", "BrowserBack", "ShiftLeft", "ShiftRight", "ControlLeft",
                                    "ControlRight", "AltLeft", "AltRight", "SuperLeft", "SuperRight",
                                    "IntlBackslash"};
  for (char d = '0'; d <= '9'; ++d) names.emplace_back(1, d);
  for (char l = 'A'; l <= 'Z'; ++l) names.emplace_back(1, l);
  for (int f = 1; f <= 35; ++f) names.push_back("F" + std::to_string(f));
  for (const std::string& name : names) {
    // The name check and the file format have to agree: a name the check turned down could not be
    // trusted to come back from a file.
    EXPECT_TRUE(is_key_name(name)) << name;
    Controls one;
    // With Shift and with Alt: no other action holds those, a file of two actions on one key is refused.
    one.bindings[Shortcut::play] = {Binding{name, true, false, false, false}, Binding{name, false, true, false, false}};
    expect_saved_and_read(dir, one, name);
  }
  fs::remove_all(dir);
}

TEST(Controls, EveryActionAndGestureValueSurvivesASaveAndARead) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("zub_controls_all_" + std::to_string(rd()));
  const char* actions[] = {"save",      "undo",     "redo",    "play",      "help",      "release", "frame",
                           "wireframe", "lighting", "grid",    "colliders", "canvas",    "volumes", "diagram",
                           "quib",      "rig",      "rotate",  "dimension", "console",   "delete",  "duplicate",
                           "rename",    "left",     "right",   "down",      "up",        "forward", "back"};
  // Stops the build when a shortcut is added without its file name here. The list must follow the
  // order of the enum, since the index is cast to a Shortcut below.
  static_assert(std::size(actions) == shortcut_count);
  Controls all;
  for (std::size_t i = 0; i < shortcut_count; ++i) {
    auto s = static_cast<Shortcut>(i);
    EXPECT_EQ(shortcut_file_name(s), actions[i]);
    EXPECT_EQ(read_shortcut_name(actions[i]), s) << actions[i];
    // Every slot form: both bindings, only one of them, or none.
    Bindings b;
    // The index picks the form: remainders 0 and 1 give a primary only, 2 gives both, 3 an
    // alternate only. For i = 2 that is F3 with shift and command, plus a plain C.
    if (i % 4 != 3) b.primary = Binding{"F" + std::to_string(i + 1), i % 2 == 0, i % 3 == 0, true, i % 5 == 0};
    // Letters wrap after Z, so i = 26 uses A and 27 uses B. Neither is taken, as 0 and 1 have no
    // alternate; a repeated key would make the file unreadable.
    if (i % 4 >= 2) b.alternate = Binding{std::string(1, static_cast<char>('A' + i % 26))};
    all.bindings[s] = b;
  }
  expect_saved_and_read(dir, all, "every action");

  // Each button and modifier name in every gesture slot of its kind, the flags flipped.
  for (int v = 0; v < 4; ++v) {
    Controls c;
    Gestures& g = c.gestures;
    // There are three buttons but four modifiers, so the last round repeats the first button while
    // it tests the fourth modifier.
    auto button = static_cast<GestureButton>(v % 3);
    auto modifier = static_cast<GestureModifier>(v);
    for (GestureButton* b : {&g.select, &g.pan, &g.alternate_pan, &g.orbit, &g.canvas_draw, &g.sculpt, &g.gizmo,
                             &g.diagram_picker, &g.close_script_tab})
      *b = button;
    for (GestureModifier* m : {&g.alternate_orbit, &g.fast_camera, &g.canvas_restart, &g.reverse_sculpt,
                               &g.snap_gizmo, &g.diagram_multiselect})
      *m = modifier;
    // True in the even rounds and false in the odd ones, so both values of every flag are written
    // and read.
    for (bool* f : {&g.diagram_pan_left, &g.diagram_pan_middle, &g.diagram_pan_right, &g.scroll_zoom, &g.invert_scroll})
      *f = v % 2 == 0;
    expect_saved_and_read(dir, c, std::to_string(v));
  }
  fs::remove_all(dir);
}

TEST(Controls, AFailedMoveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("zub_controls_move_" + std::to_string(rd()));
  // A folder that holds a file where controls.toml belongs: the move cannot replace it.
  fs::create_directories(dir / "controls.toml");
  // The file inside keeps the folder from being empty, and a rename cannot put a plain file in
  // place of a folder.
  std::ofstream(dir / "controls.toml" / "keep") << "x";
  auto saved = save_controls_in(dir, Controls{});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().chain().starts_with("replacing ")) << saved.error().chain();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  // Listing the whole folder shows that the temporary file was removed, whatever name it had.
  EXPECT_EQ(left, std::vector<std::string>{"controls.toml"});
  EXPECT_TRUE(fs::exists(dir / "controls.toml" / "keep"));
  fs::remove_all(dir);
}

// A disk that takes no more than a few bytes (a file size limit, which holds for root
// too): the error carries the system's reason, the old file stays, no temporary is left.
TEST(Controls, AFailedWriteSaysWhyAndKeepsTheOldFile) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("zub_controls_full_" + std::to_string(rd()));
  fs::create_directories(dir);
  std::ofstream(dir / "controls.toml") << "[gestures]\n";
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
  // the write fail with EFBIG instead, which is the error to be reported.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit goes down. The hard limit stays, so the old value can be set again without
  // special rights. Sixteen bytes are too few for a full settings file.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = save_controls_in(dir, Controls{});
  ::setrlimit(RLIMIT_FSIZE, &before);
  // The limit and the handler are restored before any assertion, because a failing one returns at
  // once and would leave them in force for later tests.
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().chain().find(std::generic_category().message(EFBIG)), std::string::npos)
      << saved.error().chain();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"controls.toml"});
  std::ifstream in(dir / "controls.toml");
  // The old content is compared in full, so a file cut short or partly overwritten would be
  // noticed.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[gestures]\n");
  fs::remove_all(dir);
}

TEST(Controls, SaveWithoutASettingsFolder) {
  // The lambda limits how long the changed environment object lives: it is destroyed before the
  // result is checked.
  auto result = [] {
    test_support::ScopedEnv env;
    // All three have to go, since any one left set could still lead to a settings folder.
    for (const char* name : {"APPDATA", "XDG_CONFIG_HOME", "HOME"}) env.unset(name);
    return save_controls(Controls{});
  }();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().chain(), "No editor settings folder is available");
}

}  // namespace
}  // namespace zub::editor
