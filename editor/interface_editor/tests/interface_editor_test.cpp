// The interface editor as a user reaches it: frames of the editing surface, the
// properties panel and the element list in a headless ImGui context with synthetic
// pointer and key input, on a small project written to a temporary folder.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "zub/core/app.hpp"
#include "zub/editor/interface_editor/canvas.hpp"
#include "zub/editor/interface_editor/panels.hpp"
#include "zub/editor/interface_editor/rules.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::interface_editor {
namespace {

namespace fs = std::filesystem;
using ui::testing::UiHarness;

// The same size as the "main" window in frame(), so the default surface fills it.
constexpr ui::UiRect wide_surface{{0, 0}, {900, 700}};

// Runs the editor without a display, with three windows side by side: the main view at x 0, the
// properties at 900 and the element list at 1200. Tests feed input through h, run frames, and then
// read the document, the recorded marks or the drawn text.
struct InterfaceEditorTest : ::testing::Test {
  UiHarness h;
  EditorUi eui = new_editor_ui({}, {});
  // Emptied at the start of frame(), so it holds the text of the latest frame alone.
  ui::DrawnTextLog log;
  fs::path folder;
  bool runtime = false;  // draw the document over the game instead of the editing surface
  ui::UiRect surface = wide_surface;

  InterfaceEditorTest() {
    ui::apply_theme(false);
    // The test's own name is part of the folder, so tests that run side by side do not share one.
    // What an interrupted run left behind is removed first.
    folder = fs::temp_directory_path() /
             ("zub_iface_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_TRUE(resource::create_project(folder, "Menus"));
    EXPECT_TRUE(h.state->open_project(folder));
  }
  ~InterfaceEditorTest() override {
    eui.interface_document.reset();
    fs::remove_all(folder);
  }
  EditorState& s() { return *h.state; }
  // Dereferences without a check, so open() has to come first.
  InterfaceDocument& doc() { return *eui.interface_document; }
  // The canvas's include as it is held for the file `path` names now; none if not read.
  const IncludedInterface* included(std::string_view path) {
    auto held = doc().include_cache.find(s().project->resources, path);
    return held ? held->get() : nullptr;
  }
  void write(const fs::path& path, std::string_view text) {
    fs::create_directories((folder / path).parent_path());
    std::ofstream(folder / path, std::ios::binary) << text;
  }
  // Writes the file, rescans the project and opens the document, in that order. A failed ASSERT
  // here ends this helper, not the test that called it.
  void open(std::string_view path, std::string_view text) {
    write(path, text);
    s().refresh_project_files(true);
    open_interface_document(s(), eui, path);
    ASSERT_TRUE(eui.interface_document);
  }

  // One editor frame: the main view, the right panel and the left panel.
  void frame() {
    log.clear();
    h.frame([&] {
      constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings;
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 700});
      ImGui::Begin("main", nullptr, flags);
      if (runtime && eui.interface_document) {
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        dl.PushClipRect({24, 24}, {876, 676}, true);
        // The design rectangle is fixed here and starts at 24, 24, since there is no header above
        // it whose height would move it.
        interface_editor_canvas(s(), doc(), dl, {24, 24, 876, 676}, "runtime");
        dl.PopClipRect();
      } else {
        interface_editing_surface(s(), eui, surface);
      }
      ImGui::End();
      ImGui::SetNextWindowPos({900, 0});
      ImGui::SetNextWindowSize({300, 700});
      ImGui::Begin("right", nullptr, flags);
      interface_properties_panel(eui, s());
      ImGui::End();
      ImGui::SetNextWindowPos({1200, 0});
      ImGui::SetNextWindowSize({280, 700});
      ImGui::Begin("left", nullptr, flags);
      // Drawn last, so a selection or removal made in the list reaches the canvas and the form in
      // the next frame.
      interface_element_list(eui, s());
      ImGui::End();
    });
  }
  // A missing mark fails the test without ending it; the empty rectangle lets the remaining steps
  // run.
  ui::UiRect mark(std::string_view name) {
    auto r = ui::ui_mark(h.ui, name);
    EXPECT_TRUE(r) << name;
    return r.value_or(ui::UiRect{});
  }
  // Converts canvas coordinates to screen ones. The mark is read again at each call because the
  // top of the canvas moves with the height of the header, for instance when an error line
  // appears.
  Vec2 design_point(float x, float y) {
    ui::UiRect d = mark("interface_canvas");
    return {d.min.x + x, d.min.y + y};
  }
  // ImGui decides what is hovered partly from the frame before, so two frames pass before the
  // press. Press and release then get a frame each, as a user's click would.
  void click(Vec2 at) {
    h.move(at);
    frame();
    frame();
    h.button_down(0, at);
    frame();
    h.button_up(0, at);
    frame();
    frame();  // what the click changed shows in this frame
  }
  // A key held for one frame, as ImGui needs to see it down.
  void key(std::string_view name, KeyModifiers m = {}) {
    h.press(name, m);
    frame();
    h.release(name, m);
    frame();
  }
  void click_mark(std::string_view name) { click(mark(name).center()); }
  // A primary-button drag in steps, one frame each; the button is still down at the end.
  void drag(Vec2 from, Vec2 to, int steps = 5) {
    h.move(from);
    frame();
    frame();
    h.button_down(0, from);
    frame();
    for (int i = 1; i <= steps; ++i) {
      // The steps are even and the last one lands on the target, since i / steps is 1 there.
      h.move({from.x + (to.x - from.x) * static_cast<float>(i) / steps,
              from.y + (to.y - from.y) * static_cast<float>(i) / steps});
      frame();
    }
  }
  void release(Vec2 at) {
    h.button_up(0, at);
    frame();
  }
  bool drew_colour(ImU32 colour) { return ui::testing::drew_colour(colour); }
  std::string attribute(std::string_view path, std::string_view name) {
    const xui::Element* e = element_at_path(*doc().tree, path);
    if (!e) return "<none>";
    return std::string(xui::element_attr(*e, name).value_or("<none>"));
  }
};

// Opening selects nothing, so the form shows its prompt instead of rows, while the list already
// names the elements.
TEST_F(InterfaceEditorTest, OpeningShowsTheCanvasAndTheProperties) {
  open("interfaces/pause_menu.xui", "<interface><panel id=\"menu\"><button text=\"Resume\"/></panel></interface>\n");
  frame();
  frame();
  EXPECT_TRUE(ui::ui_mark(h.ui, "interface_canvas"));
  EXPECT_TRUE(log.contains("INTERFACE PROPERTIES"));
  EXPECT_TRUE(log.contains("interfaces/pause_menu.xui"));
  EXPECT_TRUE(log.contains("Select an element in the canvas or hierarchy."));
  EXPECT_TRUE(log.contains("menu"));
  EXPECT_TRUE(log.contains("<button>"));  // an element without id in the list
}

TEST_F(InterfaceEditorTest, DragMovesWithOneDecimalAndChangesTheTextOnRelease) {
  open("interfaces/a.xui", "<interface><panel id=\"p\" x=\"20\" y=\"10\" width=\"200\" height=\"100\"/></interface>\n");
  frame();
  std::string before = doc().text;
  // The panel spans 20 to 220 and 10 to 110, so this is its centre, well away from the resize
  // handle in the corner.
  Vec2 from = design_point(120, 60);
  drag(from, {from.x + 12.25f, from.y});
  EXPECT_EQ(doc().text, before);  // only the tree changes while the button is down
  EXPECT_EQ(doc().selected_path, "root.0");
  release({from.x + 12.25f, from.y});
  frame();
  std::string x = attribute("root.0", "x");
  // 20 + 12.25 is 32.25, halfway between the two texts; which one comes out depends on the
  // rounding of the float pointer position.
  EXPECT_TRUE(x == "32.2" || x == "32.3") << x << " " << doc().text;
  // The pointer moved sideways, yet y turns from "10" into "10.0": a move writes both coordinates.
  EXPECT_EQ(attribute("root.0", "y"), "10.0");
  EXPECT_NE(doc().text.find("x=\"" + x + "\""), std::string::npos) << doc().text;
  // The drag ran over several frames but counts as a single undo step.
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_FALSE(doc().drag);
}

// Undo while the drag is still held finishes it as a step of its own and takes back
// exactly it; the held button then moves nothing, and redo brings the drag back.
TEST_F(InterfaceEditorTest, UndoDuringADragTakesBackThatDrag) {
  open("interfaces/a.xui", "<interface><panel id=\"p\" x=\"20\" y=\"10\" width=\"200\" height=\"100\"/></interface>\n");
  frame();
  const std::string before = doc().text;
  Vec2 from = design_point(120, 60);
  drag(from, {from.x + 30, from.y});
  // Called on the document directly while the button is still down, which a click on the toolbar
  // could not do.
  interface_undo(doc());
  EXPECT_EQ(doc().text, before);
  // The original spelling is back, not "20.0", as the old text was restored rather than a number
  // written.
  EXPECT_EQ(attribute("root.0", "x"), "20");
  // Still held: moving on changes nothing, nor does letting go.
  for (int i = 1; i <= 4; ++i) {
    // Goes on to 70 pixels from the start, so a drag that was still alive would show in the text.
    h.move({from.x + 30 + 10.0f * float(i), from.y});
    frame();
  }
  release({from.x + 70, from.y});
  frame();
  EXPECT_EQ(doc().text, before);
  EXPECT_FALSE(doc().drag);
  ASSERT_EQ(doc().redo.size(), 1u);
  interface_redo(doc());
  // 20 + 30: the drag as it stood when undo ended it, without the later moves.
  EXPECT_EQ(attribute("root.0", "x"), "50.0");
}

TEST_F(InterfaceEditorTest, AClickSelectsTheInnermostElement) {
  open("interfaces/a.xui", "<interface><panel width=\"300\" height=\"200\"><label/></panel></interface>\n");
  frame();
  click(design_point(150, 30));  // the label's slot: 18 px padding, 40 px tall
  EXPECT_EQ(doc().selected_path, "root.0.0");
  // The label's slot ends at 18 + 40 = 58, so this point lies below it but still inside the panel,
  // which is 200 high.
  click(design_point(150, 150));
  EXPECT_EQ(doc().selected_path, "root.0");
  EXPECT_TRUE(doc().undo.empty());  // a click moves nothing
}

TEST_F(InterfaceEditorTest, ResizeStopsAtTwelve) {
  open("interfaces/a.xui", "<interface><panel id=\"p\" x=\"20\" y=\"10\" width=\"200\" height=\"100\"/></interface>\n");
  frame();
  click(design_point(120, 60));
  ASSERT_EQ(doc().selected_path, "root.0");
  // Three pixels inside the panel's corner at 220, 110, where the handle is. The click before has
  // selected the panel, as the assertion makes sure.
  Vec2 handle = design_point(220 - 3, 110 - 3);
  // Pulls 400 pixels on a panel of 200 by 100, so both sizes would turn negative without the lower
  // limit.
  drag(handle, {handle.x - 400, handle.y - 400});
  release({handle.x - 400, handle.y - 400});
  frame();
  EXPECT_EQ(attribute("root.0", "width"), "12.0");
  EXPECT_EQ(attribute("root.0", "height"), "12.0");
  EXPECT_EQ(attribute("root.0", "x"), "20");  // the move is not touched
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(InterfaceEditorTest, TypingAWidthAddsTheAttributeAndKeepsTheStyle) {
  open("interfaces/a.xui", "<interface><panel id=\"p\" style=\"width: 50%\"/></interface>\n");
  // Selected by path, so the test does not depend on hitting the panel in the canvas.
  doc().selected_path = "root.0";
  frame();
  frame();
  ui::UiRect field = mark("interface_row:Width");
  click(field.center());
  key("End");
  // The field shows the 50% that comes from the style. With the caret at its end, three Backspaces
  // empty it before the new value is typed.
  for (int i = 0; i < 3; ++i) key("Backspace");
  h.type("60%");
  frame();
  frame();
  EXPECT_EQ(attribute("root.0", "width"), "60%");
  // The style still says 50%; the new attribute takes precedence over it instead of rewriting it.
  EXPECT_EQ(attribute("root.0", "style"), "width: 50%");
  EXPECT_NE(doc().text.find("width=\"60%\""), std::string::npos) << doc().text;
  EXPECT_TRUE(log.contains("interfaces/a.xui *") || doc().dirty());
}

// Ctrl+click turns a slider into a number field; Enter ends it.
TEST_F(InterfaceEditorTest, OpacityAndRoundingSlidersWriteTheirFormats) {
  open("interfaces/a.xui", "<interface><panel id=\"p\"/></interface>\n");
  doc().selected_path = "root.0";
  frame();
  const std::pair<std::string_view, std::string_view> rows[] = {{"Opacity", "0.5"}, {"Rounding", "12"}};
  for (auto [row, typed] : rows) {
    KeyModifiers ctrl;
    ctrl.ctrl = true;
    h.input([=](ui::FrameInput& in) { in.set_modifiers(ctrl); });
    click(mark("interface_row:" + std::string(row)).center());
    // Ctrl is needed for the click alone and is let go before typing, so the digits arrive as text
    // and not as shortcuts.
    h.input([](ui::FrameInput& in) { in.set_modifiers({}); });
    frame();
    h.type(typed);
    frame();
    key("Enter");
    frame();
  }
  // Three decimals for the opacity, and one decimal with px for the rounding, whatever way the
  // number was typed.
  EXPECT_EQ(attribute("root.0", "opacity"), "0.500");
  EXPECT_EQ(attribute("root.0", "border-radius"), "12.0px");
  EXPECT_NE(doc().text.find("border-radius=\"12.0px\""), std::string::npos) << doc().text;
}

// A typed number is held to the slider's range, as a drag would be.
TEST_F(InterfaceEditorTest, TypedOpacityAndRoundingStayInTheirRanges) {
  // row and typed are the input of a case, attribute and stored what the document must hold
  // afterwards.
  struct Case {
    const char* row;
    const char* typed;
    const char* attribute;
    const char* stored;
  } cases[] = {
      {"Opacity", "5", "opacity", "1.000"},
      {"Opacity", "-2", "opacity", "0.000"},
      {"Rounding", "500", "border-radius", "64.0px"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The starting opacity of 0.5 differs from both ends of the range, so a typed value that was
    // ignored would not pass for a clamped one.
    open("interfaces/a.xui", "<interface><panel id=\"p\" opacity=\"0.5\"/></interface>\n");
    doc().selected_path = "root.0";
    frame();
    KeyModifiers ctrl;
    ctrl.ctrl = true;
    h.input([=](ui::FrameInput& in) { in.set_modifiers(ctrl); });
    click(mark("interface_row:" + std::string(c.row)).center());
    h.input([](ui::FrameInput& in) { in.set_modifiers({}); });
    frame();
    h.type(c.typed);
    frame();
    key("Enter");
    frame();
    EXPECT_EQ(attribute("root.0", c.attribute), c.stored);
  }
}

TEST_F(InterfaceEditorTest, HeaderMarksEditsAndShowsTheParseErrorFirst) {
  open("interfaces/a.xui", "<interface><label/></interface>");
  frame();
  EXPECT_TRUE(log.contains("interfaces/a.xui"));
  // Changes the text without a reparse, since the star needs nothing but a difference from the
  // saved text.
  doc().text += " ";
  frame();
  EXPECT_TRUE(log.contains("interfaces/a.xui *"));
  // Taking the space away again must clear the star: dirty() follows the text and does not
  // remember that an edit took place.
  doc().text.pop_back();
  frame();
  EXPECT_FALSE(log.contains("interfaces/a.xui *"));

  // A parse error wins over a canvas problem, and it disables the palette, the list
  // and the form.
  doc().text = "<interface><panel></interface>";
  reparse_interface_document(doc());
  // With a selection in place, the parse error is the one thing left that can disable "Remove
  // selected".
  doc().selected_path = "root.0";
  frame();
  // Set between two frames: the header reads it at the start of the next one, before the surface
  // could reset it, so both errors are there to choose from.
  doc().canvas_error = "canvas trouble";
  frame();
  ASSERT_TRUE(doc().parse_error);
  EXPECT_TRUE(log.contains(*doc().parse_error));
  EXPECT_FALSE(log.contains("canvas trouble"));
  const ui::DrawnText* add = log.find("+ Label");
  ASSERT_TRUE(add);
  EXPECT_FALSE(add->enabled);
  EXPECT_FALSE(log.find("Remove selected")->enabled);
  EXPECT_TRUE(log.contains("Switch to valid source and exit Live Preview to edit properties."));
}

TEST_F(InterfaceEditorTest, ToolbarWrapsInANarrowHeader) {
  open("interfaces/a.xui", "<interface/>");
  frame();
  // On one line, Revert starts above the bottom of the Canvas chip; once wrapped, it starts at or
  // below it.
  EXPECT_LT(mark("interface_revert").min.y, mark("interface_canvas_tab").max.y);  // one line
  // Leaves 228 pixels between the two margins of 16, too little for all the controls in one row.
  surface = {{0, 0}, {260, 700}};
  frame();
  EXPECT_GE(mark("interface_revert").min.y, mark("interface_canvas_tab").max.y);
  // The right margin is 16 pixels; one more is allowed for rounding.
  EXPECT_LE(mark("interface_revert").max.x, 260 - 16 + 1);
}

TEST_F(InterfaceEditorTest, IncludesAreCheckedAndCachedPerModificationTime) {
  write("ui/menu.xui", "<menu><label id=\"inside\"/></menu>");
  write("secret.xui", "<menu><label/></menu>");
  // The include has no slash, so it resolves to ui/menu.xui beside the document and not to a file
  // in the project root.
  open("ui/main.xui",
       "<interface><xui interface=\"menu.xui\"/></interface>");
  frame();
  EXPECT_FALSE(doc().canvas_error);
  ASSERT_EQ(doc().include_cache.size(), 1u);
  ASSERT_TRUE(included("ui/menu.xui"));
  const xui::Element* first = &*included("ui/menu.xui")->root;
  frame();
  frame();
  // Parsed once: the same tree on every frame while the file is unchanged.
  EXPECT_EQ(&*included("ui/menu.xui")->root, first);
  write("ui/menu.xui", "<menu><label id=\"changed\"/><label/></menu>");
  // Two writes in quick succession can carry the same time stamp, so it is pushed ahead to make
  // sure the change is noticed.
  fs::last_write_time(folder / "ui/menu.xui", fs::last_write_time(folder / "ui/menu.xui") + std::chrono::seconds(5));
  frame();
  EXPECT_EQ(included("ui/menu.xui")->root->children.size(), 2u);

  // In order: a document that includes itself, a path that leaves the project, an absolute path
  // and a missing file. The messages are matched by their start, which leaves the wording of the
  // cause open.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<interface><xui interface=\"main.xui\"/></interface>", "Recursive interface include: ui/main.xui"},
      {"<interface><xui interface=\"../secret.xui\"/></interface>", "../secret.xui: "},
      {"<interface><xui interface=\"/etc/hosts\"/></interface>", "/etc/hosts: "},
      {"<interface><xui interface=\"ui/missing.xui\"/></interface>", "ui/missing.xui: "},
  };
  for (auto [markup, message] : cases) {
    doc().text = markup;
    reparse_interface_document(doc());
    frame();
    ASSERT_TRUE(doc().canvas_error) << markup;
    EXPECT_TRUE(doc().canvas_error->starts_with(message)) << *doc().canvas_error;
    // Checked after every case, so a refused path must not have been held at any point of the
    // loop.
    EXPECT_FALSE(included("../secret.xui"));
    EXPECT_FALSE(included("/etc/hosts"));
  }
}

// One include named every way a document can name it is parsed once, and again once
// the file changes.
TEST_F(InterfaceEditorTest, AnIncludeIsParsedOnceHoweverItIsNamed) {
  write("ui/menu.xui", "<menu><label/></menu>");
  // The target of a symbolic link counts from the folder the link is in, so this one means
  // ui/menu.xui.
  fs::create_symlink("menu.xui", folder / "ui/link.xui");
  fs::create_symlink("ui", folder / "folder_link");
  // A hard link has no target to follow. It can be recognised as the same file by its identity on
  // disk, but not by comparing resolved paths.
  fs::create_hard_link(folder / "ui/menu.xui", folder / "ui/hard.xui");
  // Covers a bare name, a project path, redundant path parts, a linked file, a linked folder and a
  // hard link.
  const char* names[] = {"menu.xui", "ui/menu.xui", "ui/./menu.xui", "ui//menu.xui",
                         "link.xui", "folder_link/menu.xui", "hard.xui"};
  std::string markup = "<interface>";
  for (const char* name : names) markup += fmt::format("<xui interface=\"{}\"/>", name);
  open("ui/main.xui", markup + "</interface>");
  frame();
  ASSERT_FALSE(doc().canvas_error) << *doc().canvas_error;
  EXPECT_EQ(doc().include_cache.size(), 1u);
  const IncludedInterface* first = included("ui/menu.xui");
  ASSERT_TRUE(first);
  // Compares pointers, so each spelling has to lead to the very same entry and not merely to an
  // equal tree.
  for (const char* name : names) EXPECT_EQ(included(resolve_include_path("ui/main.xui", name)), first) << name;

  // Written under one name and checked through the hard link below. The stream truncates the file
  // in place, so the hard link still names the same file.
  write("ui/menu.xui", "<menu><label/><label/></menu>");
  frame();
  EXPECT_EQ(doc().include_cache.size(), 1u);
  ASSERT_TRUE(included("ui/hard.xui") && included("ui/hard.xui")->root);
  EXPECT_EQ(included("ui/hard.xui")->root->children.size(), 2u);
}

// A project file that is a link is read only when its target lies in the project too.
TEST_F(InterfaceEditorTest, IncludesAndSpritesLinkedFromOutsideTheProjectAreRefused) {
  // A sibling of the project folder, named after it so that this too is separate for each test.
  const fs::path outside = folder.parent_path() / (folder.filename().string() + "_outside");
  fs::create_directories(outside);
  std::ofstream(outside / "secret.xui") << "<menu><label id=\"secret\"/></menu>";
  // An image from the source tree instead of made-up bytes, so that a decoding error cannot be
  // taken for the refusal of the link.
  fs::copy_file(fs::path(ZUB_SOURCE_DIR) / "editor/shell/assets/icon_128.png", outside / "secret.png",
                fs::copy_options::overwrite_existing);
  write("ui/real.xui", "<menu><label id=\"inside\"/></menu>");
  fs::create_directories(folder / "sprites");
  fs::create_symlink(outside / "secret.xui", folder / "ui/menu.xui");
  // A link whose target stays inside the project, as the counterpart that has to keep working.
  fs::create_symlink("real.xui", folder / "ui/alias.xui");
  fs::create_symlink(outside / "secret.png", folder / "sprites/secret.png");
  struct Row {
    const char* markup;
    const char* error;  // the start of the canvas error; empty: none
  };
  const Row rows[] = {
      {"<interface><xui interface=\"menu.xui\"/></interface>", "ui/menu.xui: the link points outside the project"},
      {"<interface><image src=\"sprites/secret.png\" width=\"64\" height=\"64\"/></interface>",
       "sprites/secret.png: the link points outside the project"},
      {"<interface><xui interface=\"alias.xui\"/></interface>", ""},
  };
  open("ui/main.xui", "<interface/>");
  // The row without an error comes last, so it also shows that the error of an earlier row does
  // not linger.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.markup);
    doc().text = row.markup;
    reparse_interface_document(doc());
    frame();
    frame();
    if (*row.error == 0) {
      EXPECT_FALSE(doc().canvas_error) << *doc().canvas_error;
      EXPECT_TRUE(included("ui/alias.xui"));
      continue;
    }
    ASSERT_TRUE(doc().canvas_error);
    EXPECT_TRUE(doc().canvas_error->starts_with(row.error)) << *doc().canvas_error;
  }
  // The refused link does have an entry, but one without a root.
  ASSERT_TRUE(included("ui/menu.xui"));
  EXPECT_FALSE(included("ui/menu.xui")->root);  // never parsed
  // The fixture deletes its own folder and knows nothing of this one.
  fs::remove_all(outside);
}

TEST_F(InterfaceEditorTest, CorruptSpriteShowsMissingSprite) {
  // Begins like a PNG, so the file name and the first bytes agree and the fault is found when the
  // content is read.
  write("sprites/bad.png", "\x89PNG not really");
  open("interfaces/a.xui", "<interface><image src=\"sprites/bad.png\" width=\"64\" height=\"64\"/></interface>");
  frame();
  frame();
  ASSERT_TRUE(doc().canvas_error);
  EXPECT_TRUE(doc().canvas_error->starts_with("sprites/bad.png: ")) << *doc().canvas_error;
  // The fill of the box drawn in place of a sprite that cannot be shown.
  EXPECT_TRUE(drew_colour(IM_COL32(0x5A, 0x18, 0x2A, 255)));
  const resource::Resources& res = s().project->resources;
  ASSERT_NE(doc().texture_cache.find(res, "sprites/bad.png"), nullptr);
  // The failure itself is held in the cache, as an entry with an error.
  EXPECT_TRUE(doc().texture_cache.find(res, "sprites/bad.png")->error);

  // A header that declares 20,000 px is refused before any pixel is allocated.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\0\x01\x08\x06\0\0\0\0\0\0\0", 33);
  write("sprites/huge.png", png);
  doc().text = "<interface><image src=\"sprites/huge.png\" width=\"64\" height=\"64\"/></interface>";
  // The same document goes on with a new sprite, so the error asserted below must have replaced
  // the one of bad.png.
  reparse_interface_document(doc());
  frame();
  ASSERT_TRUE(doc().canvas_error);
  EXPECT_TRUE(doc().canvas_error->starts_with("sprites/huge.png: ")) << *doc().canvas_error;
  EXPECT_NE(doc().canvas_error->find("more than 16384 pixels per side"), std::string::npos) << *doc().canvas_error;
  ASSERT_NE(doc().texture_cache.find(res, "sprites/huge.png"), nullptr);
  // The declared width is not taken over into the entry of a refused image.
  EXPECT_EQ(doc().texture_cache.find(res, "sprites/huge.png")->width, 0u);
}

// A path check or a file read may put the path in front of its message, and so may the canvas; the
// line shown must carry it once.
TEST_F(InterfaceEditorTest, ARefusedSpriteNamesItsPathOnce) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no such file
    const char* cause;
  } cases[] = {
      {"bad", std::string("\x89PNG not really"), "unknown image type"},
      {"gone", std::nullopt, "No such file"},
  };
  // Each case uses a sprite and a document of its own, so nothing cached for the first can answer
  // for the second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fmt::format("sprites/{}.png", c.name);
    if (c.bytes) write(path, *c.bytes);
    open(fmt::format("interfaces/{}.xui", c.name),
         fmt::format("<interface><image src=\"{}\" width=\"64\" height=\"64\"/></interface>", path));
    frame();
    frame();
    const ui::DrawnText* line = nullptr;
    for (const ui::DrawnText& t : log.entries)
      if (t.text.starts_with(path + ": ")) line = &t;
    // Without this stop the two checks below would dereference a null line.
    ASSERT_TRUE(line) << "no error line names " << path;
    // The search begins at index 1 to step over the path at the start; any further hit means that
    // it is named twice.
    EXPECT_EQ(line->text.find(path, 1), std::string::npos) << line->text;
    EXPECT_NE(line->text.find(c.cause), std::string::npos) << line->text;
  }
}

TEST_F(InterfaceEditorTest, SpritesDecodeOncePerModificationTime) {
  int uploads = 0;
  // Replaces the upload to the graphics device by one that counts its calls and hands back a
  // made-up handle, since the harness has no device.
  set_sprite_uploader([&](std::string_view name, const resource::ResourceImage& image) {
    ++uploads;
    EXPECT_EQ(name, "xui:sprites/dot.svg");
    // Four bytes per pixel, so the picture of 4 by 2 has 32.
    EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * image.height * 4);
    return std::optional<ui::SharedTexture>(ui::SharedTexture{reinterpret_cast<ImTextureID>(std::uintptr_t{77}), {}});
  });
  // An SVG without any shapes is enough, as the test looks at its size and not at its pixels.
  write("sprites/dot.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\"/>");
  open("interfaces/a.xui", "<interface><image src=\"sprites/dot.svg\" width=\"64\" height=\"64\"/></interface>");
  frame();
  frame();
  frame();
  // Three frames have drawn the sprite by now, but the first one did the decoding.
  EXPECT_EQ(uploads, 1);
  ASSERT_NE(doc().texture_cache.find(s().project->resources, "sprites/dot.svg"), nullptr);
  const SpriteCacheEntry& entry = *doc().texture_cache.find(s().project->resources, "sprites/dot.svg");
  EXPECT_FALSE(entry.error);
  // The size of the picture itself, not the 64 by 64 of the element that shows it.
  EXPECT_EQ(entry.width, 4u);
  EXPECT_EQ(entry.height, 2u);
  EXPECT_FALSE(doc().canvas_error);
  // The content stays the same; a newer time stamp alone must cause a second decode and upload.
  fs::last_write_time(folder / "sprites/dot.svg", fs::last_write_time(folder / "sprites/dot.svg") + std::chrono::seconds(5));
  frame();
  EXPECT_EQ(uploads, 2);
  // The uploader refers to a local of this test, so it has to be removed before the test returns.
  set_sprite_uploader({});
}

// A sprite named under several spellings and links is one file, decoded and uploaded once.
TEST_F(InterfaceEditorTest, ASpriteNamedSeveralWaysDecodesOnce) {
  int uploads = 0;
  set_sprite_uploader([&](std::string_view, const resource::ResourceImage&) {
    ++uploads;
    return std::optional<ui::SharedTexture>(ui::SharedTexture{reinterpret_cast<ImTextureID>(std::uintptr_t{77}), {}});
  });
  write("sprites/dot.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\"/>");
  // This link lies in the project root, so its target is written from there.
  fs::create_symlink("sprites/dot.svg", folder / "link.svg");
  fs::create_symlink("sprites", folder / "linked");
  fs::create_hard_link(folder / "sprites/dot.svg", folder / "hard.svg");
  // Besides the plain path these are redundant path parts, a linked file, a linked folder and a
  // hard link.
  const char* names[] = {"sprites/dot.svg", "./sprites/dot.svg", "sprites//dot.svg", "link.svg", "linked/dot.svg",
                         "hard.svg"};
  std::string document = "<interface>";
  for (const char* n : names) document += fmt::format(R"(<image src="{}" width="64" height="64"/>)", n);
  open("interfaces/a.xui", document + "</interface>");
  frame();
  frame();
  // All the images are drawn in the first frame, so the sharing has to work within a frame as well
  // as between frames.
  EXPECT_EQ(uploads, 1);
  for (const char* n : names) {
    SCOPED_TRACE(n);
    const SpriteCacheEntry* entry = doc().texture_cache.find(s().project->resources, n);
    ASSERT_NE(entry, nullptr);
    // The handle from the uploader above has to come back for each spelling, not just for the one
    // that was decoded.
    EXPECT_EQ(entry->texture, 77u);
    EXPECT_EQ(entry->width, 4u);
  }
  set_sprite_uploader({});
}

TEST_F(InterfaceEditorTest, IncludedElementsCannotBeSelected) {
  write("ui/menu.xui", "<menu><panel width=\"300\" height=\"200\"/></menu>");
  open("ui/main.xui", "<interface><xui interface=\"menu.xui\"/></interface>");
  frame();
  // Lies inside the included panel of 300 by 200, so the click does hit a drawn box and is ignored
  // because that box is included.
  click(design_point(100, 100));
  EXPECT_FALSE(doc().selected_path);
  // A press that moves must not start a drag either: the included element belongs to another file,
  // and this document has no text for it.
  drag(design_point(100, 100), design_point(150, 150));
  release(design_point(150, 150));
  EXPECT_FALSE(doc().drag);
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(InterfaceEditorTest, LivePreviewHoverAndPress) {
  // One pure colour per state: red for hover, green for pressed and blue otherwise. The colour
  // drawn thus tells which property won.
  open("interfaces/a.xui",
       "<interface><button id=\"go\" width=\"200\" height=\"60\" hover-background=\"#ff0000ff\" "
       "pressed-background=\"#00ff00ff\" background=\"#0000ffff\"/></interface>");
  frame();
  click_mark("interface_live_preview");
  ASSERT_TRUE(doc().live_preview);
  Vec2 away = design_point(400, 400);
  // Far outside the button of 200 by 60, so the frame shows the plain background.
  h.move(away);
  frame();
  EXPECT_FALSE(drew_colour(IM_COL32(255, 0, 0, 255)));
  EXPECT_TRUE(drew_colour(IM_COL32(0, 0, 255, 255)));
  h.move(design_point(100, 30));
  frame();
  frame();
  EXPECT_TRUE(drew_colour(IM_COL32(255, 0, 0, 255)));
  click(design_point(100, 30));
  // Live classes are kept by element path, apart from the tree, so a press does not change the
  // document.
  EXPECT_EQ(doc().live_classes["root.0"], (std::vector<std::string>{"pressed"}));
  click(design_point(100, 30));  // a second press keeps one "pressed"
  EXPECT_EQ(doc().live_classes["root.0"], (std::vector<std::string>{"pressed"}));
  // Hover is looked up before the live classes, so green can show only after the pointer has left
  // the button.
  h.move(away);
  frame();
  EXPECT_TRUE(drew_colour(IM_COL32(0, 255, 0, 255)));
  EXPECT_FALSE(doc().selected_path);  // nothing is editable in Live Preview
  click_mark("interface_live_preview");
  // Leaving the preview forgets the press, and the next one starts afresh.
  EXPECT_TRUE(doc().live_classes.empty());
}

TEST_F(InterfaceEditorTest, PressWhilePlayingRunsOnPressOnce) {
  // OnPress writes "pressed" to the console, which is where the test counts the runs.
  write("scripts/menu.x", "CREATE Menu[\n  CREATE OnPress()[ DISPLAY[\"pressed\"] ]\n]\n");
  // The children of an interface element do not flow, so the second button needs y 100 to lie
  // clear of the first, which ends at 60.
  open("interfaces/a.xui",
       "<interface><button id=\"go\" width=\"200\" height=\"60\" script=\"menu\"/>"
       "<button id=\"bad\" y=\"100\" width=\"200\" height=\"60\" script=\"../menu\"/></interface>");
  World& world = s().world();
  Entity camera = scene::spawn_with_transform(world, "Camera", scene::Transform{});
  world.insert(camera, scene::RootOrder{0});
  world.insert(camera, gamesys::Camera{});
  s().playing = true;
  runtime = true;
  // Counts the console lines that contain the word, so a script that ran twice for one click would
  // show as 2.
  auto presses = [&] {
    std::size_t n = 0;
    for (const auto& line : world.resource<core::Console>()->lines) n += line.text.find("pressed") != std::string::npos;
    return n;
  };
  frame();
  // With the design rectangle starting at 24, 24, this is 100, 30 in the document, the middle of
  // the first button.
  click({124, 54});
  EXPECT_EQ(presses(), 1u);
  frame();
  // A further frame without a press must not run the script again.
  EXPECT_EQ(presses(), 1u);
  // 130 below the top of the design rectangle, inside the second button, which spans 100 to 160.
  click({124, 154});  // a script name that leaves scripts/ is refused
  EXPECT_EQ(presses(), 1u);
  ASSERT_TRUE(doc().canvas_error);
  EXPECT_NE(doc().canvas_error->find("../menu"), std::string::npos);
}

TEST_F(InterfaceEditorTest, ElementListFiltersSelectsAndRemoves) {
  open("interfaces/a.xui",
       "<interface><panel id=\"menu\"><button id=\"play\"/><label text=\"Quit\"/></panel></interface>");
  frame();
  frame();
  // The list names its marks by element path, so this is the row of the first button inside the
  // panel.
  click_mark("interface_tree_row:root.0.0");
  EXPECT_EQ(doc().selected_path, "root.0.0");
  eui.search_query = "nothing";
  frame();
  EXPECT_TRUE(log.contains("No matching elements."));
  // Matches the label through its text "Quit", whatever the case; the label has no id to be found
  // by.
  eui.search_query = "quit";
  frame();
  // The kind is checked as well, because the same words may be drawn elsewhere as plain text or on
  // a button.
  auto row = [&](std::string_view text) {
    const ui::DrawnText* t = log.find(text);
    return t && t->kind == ui::DrawnKind::selectable;
  };
  EXPECT_TRUE(row("<label>"));
  EXPECT_FALSE(row("play"));
  eui.search_query.clear();
  // A fold put in by hand: the removal shifts paths, so it has to forget this one too.
  eui.collapsed_element_paths.insert("root.0");
  frame();
  // root.0.0 is still selected from the click at the beginning; the searches have hidden its row
  // without deselecting it.
  click_mark("interface_remove_selected");
  EXPECT_EQ(doc().tree->children[0].children.size(), 1u);
  EXPECT_TRUE(eui.collapsed_element_paths.empty());
  EXPECT_FALSE(doc().selected_path);
  // "+ Label" with nothing selected appends to the root and selects it.
  click_mark("interface_palette:Label");
  // The root holds just the panel at 0, so the new label becomes its second child.
  EXPECT_EQ(doc().selected_path, "root.1");
  // One step for the removal and one for the added label.
  EXPECT_EQ(doc().undo.size(), 2u);
}

TEST_F(InterfaceEditorTest, ToolbarUndoRedoRevertAndSource) {
  open("interfaces/a.xui", "<interface><label/></interface>");
  frame();
  frame();
  EXPECT_FALSE(log.find("Undo")->enabled);
  EXPECT_FALSE(log.find("Revert")->enabled);
  // Any edit would do to fill the undo stack; this one leaves the id panel-1 in the text to look
  // for later.
  click_mark("interface_palette:Panel");
  EXPECT_TRUE(log.find("Undo")->enabled);
  EXPECT_FALSE(log.find("Redo")->enabled);
  click_mark("interface_revert");
  EXPECT_EQ(doc().text, doc().saved_text);
  // Revert is an undo step itself, so undoing it brings the added panel back.
  click_mark("interface_undo");
  EXPECT_NE(doc().text.find("panel-1"), std::string::npos);
  click_mark("interface_source_tab");
  EXPECT_TRUE(doc().source_tab);
  frame();
  ui::UiRect field = mark("interface_source");
  EXPECT_LE(field.max.y, surface.max.y);  // clipped to the view
  // Just inside the top left corner of the field, so the click gives it the focus and typed
  // characters go there.
  click({field.min.x + 40, field.min.y + 8});
  key("Home");  // the click was on the first line
  h.type("<!-- x -->");
  frame();
  frame();
  // The typed text has gone through the source field into the document, not just into a buffer of
  // ImGui.
  EXPECT_TRUE(doc().text.starts_with("<!-- x -->")) << doc().text;
}

}  // namespace
}  // namespace zub::editor::interface_editor
