/*
 * Simulates pointer and key input on small interfaces and checks the script calls, added classes
 * and frames that follow. A simulated frame sets the input, runs xui_update_with and then calls
 * end_input_frame, so that key edges do not carry into the next one. Press and hover state lives
 * in UiHost between frames and added classes in InterfaceRuntime, which is why the order of
 * updates matters in most tests. Others call the helpers directly, or check overrides, embedded
 * documents and the cinematic overlay.
 */
#include "zub/xui/input.hpp"

#include <gtest/gtest.h>

#include "world_fixture.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/xui/frame.hpp"

namespace zub::xui {
namespace {

using testing::UiWorld;

// Each part serves a check below. `PRESS` has to match in any case, while `click` is not a press,
// so `never` must not be added. The label lies over the play button without taking its press. The
// quit button's script climbs out of the project, and the third button has no id under which its
// class `lost` could be stored.
const char* kMenu =
    "<interface>"
    "<button id=\"play\" script=\" menu \" anchor=\"top-left\" width=\"200px\" height=\"50px\" text=\"Play\" "
    "chosen-background=\"#f00\"><logic on=\"PRESS\"><add-class name=\"chosen\"/></logic>"
    "<logic on=\"click\"><add-class name=\"never\"/></logic></button>"
    "<button id=\"quit\" anchor=\"bottom-right\" width=\"100\" height=\"40\" key=\"Space\" script=\"../../evil\"/>"
    "<button anchor=\"top-right\" width=\"100\" height=\"40\" key=\"KeyQ\" script=\"ui/quit.x\">"
    "<logic on=\"press\"><add-class name=\"lost\"/></logic></button>"
    "<label text=\"over\" anchor=\"top-left\" x=\"10\" y=\"10\"/>"
    "</interface>";

// Owns its strings, since the runner receives views that need not outlive the call.
struct Call {
  ecs::Entity entity;
  std::string path;
  std::string function;
};

struct Frame {
  std::vector<Call> calls;
  // The returned function holds a pointer to this Frame and appends to its calls, so the Frame has
  // to stay alive and in place while the runner is in use.
  ScriptFunctionRunner runner() {
    return [this](ecs::World&, ecs::Entity e, std::string_view path, std::string_view fn) {
      calls.push_back({e, std::string(path), std::string(fn)});
    };
  }
};

// Presses and releases within one input frame, so a single update sees the whole click. The
// pointer is moved first because the press counts where it is.
void click(UiWorld& w, float x, float y) {
  w.pointer(x, y);
  input::input_key_down(w.input(), "MouseLeft");
  input::input_key_up(w.input(), "MouseLeft");
}

// Classes are stored per camera and then per element id. A missing entry at either level means
// nothing was added, and the result is an empty list.
std::vector<std::string> classes_of(UiWorld& w, const std::string& id) {
  auto rt = w.world.resource<InterfaceRuntime>();
  auto state = rt->states.find(w.camera);
  if (state == rt->states.end()) return {};
  auto it = state->second.classes.find(id);
  return it == state->second.classes.end() ? std::vector<std::string>{} : it->second;
}

TEST(Input, PressInsideAButtonAddsClassesAndCallsOnPress) {
  UiWorld w(kMenu);
  Frame f;
  click(w, 20, 15);  // over the label too: the topmost button is still the target
  xui_update_with(w.world, f.runner());
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(f.calls[0].entity, w.camera);
  // ` menu ` is trimmed, then gets the scripts folder and the `.x` ending.
  EXPECT_EQ(f.calls[0].path, "scripts/menu.x");
  EXPECT_EQ(f.calls[0].function, "OnPress");
  EXPECT_EQ(classes_of(w, "play"), (std::vector<std::string>{"chosen"}));
  ASSERT_TRUE(w.world.has_resource<UiFrame>());
  EXPECT_TRUE(w.world.resource<UiFrame>()->pointer_over_ui);
  EXPECT_FALSE(w.world.resource<UiFrame>()->meshes.empty());
  // The point (20, 15) lies in both the play button and the label above it, and hover keeps both
  // boxes.
  EXPECT_EQ(w.world.resource<UiHost>()->hovered.size(), 2u);

  // The added class styles the button from the next frame on.
  auto has_red = [&] {
    auto frame = w.world.resource<UiFrame>();
    for (const UiMesh& m : frame->meshes)
      for (const UiVertex& v : m.vertices)
        if (v.color[0] == 255 && v.color[1] == 0 && v.color[2] == 0 && v.color[3] == 255) return true;
    return false;
  };
  // The press was handled in this frame, but its meshes were built without `chosen`, so the red of
  // `chosen-background` is not there yet.
  EXPECT_FALSE(has_red());
  // Clears the down and up edges; otherwise the next update would see the same click again and the
  // call count below would be 2.
  w.end_input_frame();
  xui_update_with(w.world, f.runner());
  EXPECT_TRUE(has_red());
  EXPECT_EQ(f.calls.size(), 1u);
}

TEST(Input, PressOutsideOrDraggedOffDoesNothing) {
  UiWorld w(kMenu);
  Frame f;
  // (400, 300) is clear of every button: play ends at x 200 and y 50, and the others sit in the
  // right-hand corners.
  click(w, 400, 300);
  xui_update_with(w.world, f.runner());
  EXPECT_TRUE(f.calls.empty());
  EXPECT_TRUE(classes_of(w, "play").empty());
  EXPECT_FALSE(w.world.resource<UiFrame>()->pointer_over_ui);
  w.end_input_frame();

  // Down on the button, up elsewhere: pressed style meanwhile, no press.
  w.pointer(100, 25);
  input::input_key_down(w.input(), "MouseLeft");
  xui_update_with(w.world, f.runner());
  // A BoxPath lists child positions from the root, so {0} is the play button, the root's first
  // child.
  EXPECT_EQ(w.world.resource<UiHost>()->pressed, (BoxPath{0}));
  w.end_input_frame();
  w.pointer(400, 300);
  xui_update_with(w.world, f.runner());
  // Moving off the button does not drop the press; only the release decides whether it counts.
  EXPECT_EQ(w.world.resource<UiHost>()->pressed, (BoxPath{0}));
  w.end_input_frame();
  input::input_key_up(w.input(), "MouseLeft");
  xui_update_with(w.world, f.runner());
  // The release always ends the press, but the pointer is no longer over the button, so no event
  // follows.
  EXPECT_FALSE(w.world.resource<UiHost>()->pressed);
  EXPECT_TRUE(f.calls.empty());
}

TEST(Input, SwitchingCamerasClearsThePress) {
  UiWorld w(kMenu);
  Frame f;
  w.pointer(20, 15);
  input::input_key_down(w.input(), "MouseLeft");
  xui_update_with(w.world, f.runner());
  EXPECT_EQ(w.world.resource<UiHost>()->pressed, (BoxPath{0}));
  w.end_input_frame();

  // The second camera shows the same document, so the path {0} exists there as well. If the press
  // were kept across the switch, the release over the same spot would wrongly activate the new
  // camera's button.
  w.world.get_mut<gamesys::Camera>(w.camera)->active = false;
  ecs::Entity other = w.world.spawn();
  w.world.insert(other, scene::Transform{});
  w.world.insert(other, gamesys::Camera{});
  w.world.insert(other, gamesys::InterfaceAttachment{"interfaces/menu.xui"});
  input::input_key_up(w.input(), "MouseLeft");  // released over the same spot, but on the other camera
  xui_update_with(w.world, f.runner());
  EXPECT_EQ(w.world.resource<UiHost>()->camera, other);
  EXPECT_FALSE(w.world.resource<UiHost>()->pressed);
  EXPECT_TRUE(f.calls.empty());
}

TEST(Input, KeysActivateButtonsAndScriptPathsStayInTheProject) {
  UiWorld w(kMenu);
  Frame f;
  input::input_key_down(w.input(), "Space");
  input::input_key_down(w.input(), "KeyQ");
  xui_update_with(w.world, f.runner());
  // The quit button's script leaves the project and is refused; the third has no id for its classes.
  ASSERT_EQ(f.calls.size(), 1u);
  // Two buttons were activated but only one script may run. This path already has a slash and the
  // `.x` ending, so it is used as written.
  EXPECT_EQ(f.calls[0].path, "ui/quit.x");
  EXPECT_TRUE(classes_of(w, "quit").empty());
  auto console = w.world.resource<core::Console>();
  ASSERT_FALSE(console->lines.empty());
  // The message names `../../evil.x`: the ending is added before the path is checked.
  EXPECT_NE(console->lines.back().text.find("`../../evil.x` must stay inside the project"), std::string::npos);
  w.end_input_frame();
  // Held keys activate only in the frame they went down.
  xui_update_with(w.world, f.runner());
  EXPECT_EQ(f.calls.size(), 1u);
}

TEST(Input, PointerStateSteps) {
  auto root = parse_document(
      "<interface><button anchor=\"top-left\" width=\"100\" height=\"100\"/>"
      "<button anchor=\"top-left\" width=\"50\" height=\"50\" id=\"b\" script=\"s\"/></interface>");
  // Reports every text as a square of its font size, so the layout does not depend on a real font.
  struct Measurer final : TextMeasurer {
    std::pair<float, float> measure_text(std::string_view, float s, bool, float) override { return {s, s}; }
  } measurer;
  InterfaceLayout layout = layout_interface(*root, {0, 0, 800, 600}, measurer, {}, {});
  UiHost host;
  InterfaceInput in;
  in.present = true;
  // (50, 50) is the corner of the second button and well inside the first.
  in.pointer = {50, 50};  // edges count as inside
  in.button_went_down = in.button_went_up = true;
  PointerResult r = update_pointer_state(host, layout.boxes, in);
  ASSERT_EQ(r.events.size(), 1u);
  // Both buttons contain the point, but only the later one, drawn on top, gets the event. The
  // event carries the script text as written in the attribute; turning it into a path happens
  // afterwards.
  EXPECT_EQ(r.events[0], (PressEvent{{1}, "s", "b"}));
  EXPECT_EQ(r.under_pointer.size(), 2u);
  EXPECT_TRUE(pointer_over_ui(r.under_pointer));

  InterfaceInput none;  // no Input resource: nothing under the pointer, pressed cleared
  // Set by hand, because the click above was already released and there would be nothing to clear.
  host.pressed = BoxPath{1};
  r = update_pointer_state(host, layout.boxes, none);
  EXPECT_TRUE(r.under_pointer.empty());
  EXPECT_FALSE(host.pressed);

  // The arguments are the hovered paths, the pressed path and the added classes by element id.
  // boxes[1] matches all three; the box before it is not in the hovered list.
  auto states = make_style_state_provider({{1}}, BoxPath{1}, {{"b", {"x"}}});
  StyleState s = states(layout.boxes[1]);
  EXPECT_TRUE(s.hover);
  EXPECT_TRUE(s.pressed);
  EXPECT_EQ(s.added_classes, (std::vector<std::string>{"x"}));
  EXPECT_FALSE(states(layout.boxes[0]).hover);
}

TEST(Input, ResolveScriptPath) {
  struct Row {
    const char* text;
    const char* path;
  };
  // The scripts folder is added when there is no slash, and `.x` when the text does not already
  // end in it. `hud.zx` therefore becomes `scripts/hud.zx.x`, while `a.x` gets only the folder.
  const Row rows[] = {{"menu", "scripts/menu.x"}, {"  ui/pause.x  ", "ui/pause.x"}, {"hud.zx", "scripts/hud.zx.x"},
                      {"a.x", "scripts/a.x"}};
  for (const Row& row : rows) EXPECT_EQ(resolve_script_path(row.text), row.path);
}

TEST(Frame, ShortFloatNeverUsesAnExponent) {
  struct Row {
    float value;
    const char* text;
  };
  // 1.5e20 has no exact float, yet the text is its two digits followed by zeros: the shortest
  // digits that identify the value are written out, not its exact expansion.
  const Row rows[] = {{11, "11"},          {5.5f, "5.5"},       {94.5f, "94.5"},
                      {1e-5f, "0.00001"},  {-2.5e-7f, "-0.00000025"}, {1.5e20f, "150000000000000000000"},
                      {0, "0"}};
  for (const Row& row : rows) EXPECT_EQ(short_float(row.value), row.text) << row.value;
}

TEST(Frame, OverridesOverlayAndEmbeds) {
  UiWorld w(
      "<interface><label id=\"score\" text=\"0\"/><label id=\"\" text=\"keep\"/>"
      "<xui interface=\"../../outside.xui\"/><xui interface=\"part.xui\"/></interface>");
  w.folder.write("interfaces/part.xui", "<interface><panel id=\"inner\"/></interface>");
  // Really exists, so only the path check can keep it out.
  w.folder.write("../outside.xui", "<interface><panel/></interface>");
  gamesys::InterfaceOverrides overrides;
  overrides.properties["score"] = {{"text", "42"}, {"color", "#ff0000ff"}};
  // `inner` belongs to the embedded document, so visibility overrides here name an element beyond
  // the top document's own markup.
  overrides.visibility["inner"] = false;
  w.world.insert_resource(std::move(overrides));
  Frame f;
  xui_update_with(w.world, f.runner());
  auto host = w.world.resource<UiHost>();
  ASSERT_EQ(host->reported_refusals.size(), 1u);
  EXPECT_NE(host->reported_refusals.begin()->first.find("`../../outside.xui` must stay inside the project"),
            std::string::npos);
  EXPECT_TRUE(host->reported_refusals.begin()->first.starts_with("interfaces/menu.xui: "));
  auto frame = w.world.resource<UiFrame>();
  EXPECT_FALSE(frame->meshes.empty());  // the labels' text
  ASSERT_TRUE(frame->font_atlas);
  EXPECT_EQ(frame->font_atlas->version, 1u);
  EXPECT_GT(frame->font_atlas->width, 0u);
  for (const UiMesh& m : frame->meshes) EXPECT_FALSE(m.image);

  auto root = parse_document("<interface><label id=\"score\" text=\"0\"/><label id=\"\" text=\"keep\"/></interface>");
  // An existing attribute is replaced in place and a new one goes at the end, so `text` stays
  // before `color`. The entry for an empty id must not reach the label whose `id` is empty, which
  // keeps its text.
  apply_attribute_overrides(*root, {{"score", {{"text", "42"}, {"color", "red"}}}, {"", {{"text", "no"}}}});
  EXPECT_EQ(write_document(*root),
            "<interface>\n  <label id=\"score\" text=\"42\" color=\"red\" />\n  <label id=\"\" text=\"keep\" />\n"
            "</interface>\n");
}

TEST(Frame, SelfEmbeddingDocumentStopsWithAClearWarning) {
  // The embed path is relative to the document's own folder, so `menu.xui` inside
  // `interfaces/menu.xui` is the document itself.
  UiWorld w("<interface><label text=\"x\"/><xui interface=\"menu.xui\"/></interface>");
  Frame f;
  xui_update_with(w.world, f.runner());
  xui_update_with(w.world, f.runner());
  auto host = w.world.resource<UiHost>();
  ASSERT_EQ(host->reported_refusals.size(), 1u);  // once, not every frame
  EXPECT_EQ(host->reported_refusals.begin()->first,
            "interfaces/menu.xui: embedded interface `menu.xui` is nested more than 8 documents deep; left out");
  // Only the embed past the limit is left out; the labels of the documents above it are still
  // painted.
  EXPECT_FALSE(w.world.resource<UiFrame>()->meshes.empty());
}

TEST(Frame, CinematicOverlay) {
  // The bars mirror each other: the bottom one starts at 100 - 5.5 = 94.5 percent. short_float
  // keeps such numbers in plain decimals.
  EXPECT_EQ(cinematic_overlay_markup("", 0.5f, 0),
            "<interface><panel id=\"__cinematic-top\" style=\"position: absolute; x: 0; y: 0; width: 100%; height: "
            "5.5%; background: #000000ff; border-radius: 0;\" /><panel id=\"__cinematic-bottom\" style=\"position: "
            "absolute; x: 0; y: 94.5%; width: 100%; height: 5.5%; background: #000000ff; border-radius: 0;\" />"
            "</interface>");
  struct Row {
    float fade;
    const char* background;
  };
  // Fade becomes the alpha byte: 0.5 * 255 = 127.5, rounded up to 128, is hex 80. A null
  // background marks a fade too faint to produce a panel.
  const Row rows[] = {{1, "#000000ff"}, {0.5f, "#00000080"}, {0.0015f, nullptr}};
  for (const Row& row : rows) {
    auto doc = parse_document(cinematic_overlay_markup("", 0, row.fade));
    ASSERT_TRUE(doc);
    if (!row.background) {
      EXPECT_TRUE(doc->children.empty());
      continue;
    }
    ASSERT_EQ(doc->children.size(), 1u);
    EXPECT_NE(element_attr(doc->children[0], "style")->find(std::string("background: ") + row.background),
              std::string::npos);
  }
  // Holds every character that needs escaping inside an attribute; parsing the markup must give
  // the caption back unchanged.
  const std::string caption = "Tom & \"Jerry\" <3 >";
  auto doc = parse_document(cinematic_overlay_markup(caption, 0, 0));
  ASSERT_TRUE(doc);
  EXPECT_EQ(*element_attr(doc->children.at(0).children.at(0), "text"), caption);

  // No camera at all: the overlay alone is drawn; a fade of 0.001 is no overlay.
  UiWorld w("<interface/>");
  w.world.remove<gamesys::Camera>(w.camera);
  w.world.insert_resource(gamesys::CinematicOverlay{"", 0.5f, 0});
  Frame f;
  xui_update_with(w.world, f.runner());
  auto frame = w.world.resource<UiFrame>();
  // Both bars end up in one mesh, so the lowest and highest y below must reach the top and bottom
  // edges of the window.
  ASSERT_EQ(frame->meshes.size(), 1u);
  EXPECT_TRUE(frame->pointer_over_ui);  // the pointer rests at 0, 0 on the top bar
  float top = 1e9f, bottom = -1e9f;
  for (const UiVertex& v : frame->meshes[0].vertices) {
    top = std::min(top, v.y);
    bottom = std::max(bottom, v.y);
  }
  EXPECT_FLOAT_EQ(top, 0);
  EXPECT_FLOAT_EQ(bottom, 600);
  // Lets go of the old frame before the next update replaces it.
  frame = {};
  w.world.insert_resource(gamesys::CinematicOverlay{"", 0, 0.001f});
  xui_update_with(w.world, f.runner());
  EXPECT_TRUE(w.world.resource<UiFrame>()->meshes.empty());

  // Without a viewport (the editor) no frame is written.
  w.world.remove_resource<UiFrame>();
  // The old UiFrame is removed first, so finding one after the update could only mean that this
  // update wrote it.
  w.world.remove_resource<UiViewport>();
  xui_update_with(w.world, f.runner());
  EXPECT_FALSE(w.world.has_resource<UiFrame>());
}

}  // namespace
}  // namespace zub::xui
