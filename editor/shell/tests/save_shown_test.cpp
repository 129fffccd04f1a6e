// Save with an interface document open over a changed scene, by its shortcut and by
// the header's button: both documents reach their files and nothing stays marked.
#include <gtest/gtest.h>

#include "editor_frames.hpp"
#include "zub/editor/shell/editor_app.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

class SaveShown : public ScratchProjects {};

TEST_F(SaveShown, SaveLeavesNoDocumentMarked) {
  const std::string_view ways[] = {"Ctrl+S", "header_save"};
  for (std::string_view way : ways) {
    SCOPED_TRACE(way);
    const fs::path project = copy_sample("garden");
    EditorFrames ed(root_ / "settings");
    ed.open(project);
    ed.frame(3);
    // The scene changed: an object duplicated with the pointer over it.
    ed.s().selected = scene::find_entity_by_name(ed.s().world(), "Spinner");
    const PanelRect m = *ed.layout.main_view;
    ed.h.move({(m.x0 + m.x1) / 2, m.y0 + 40});
    ed.frame();
    ed.key("D", {.ctrl = true, .command = true});
    ASSERT_TRUE(ed.s().scene_is_dirty());
    // Then the interface opened and changed.
    auto doc = load_interface_document(ed.s(), "ui/hud.xui");
    ASSERT_TRUE(doc);
    ed.ui().interface_document = std::move(*doc);
    InterfaceDocument& d = *ed.ui().interface_document;
    push_interface_undo(d, d.text);
    d.text += "<!-- saved -->\n";
    reparse_interface_document(d);
    ed.frame(2);
    if (way == "Ctrl+S") ed.key("S", {.ctrl = true, .command = true});
    else ed.click_mark(way);
    EXPECT_FALSE(ed.s().scene_is_dirty()) << ed.status();
    EXPECT_NE(file_text(project / "main.zscene").find("\"name\": \"Spinner copy\""), std::string::npos);
    EXPECT_EQ(file_text(project / "ui/hud.xui"), d.text);
    EXPECT_FALSE(editor_window_title(ed.s(), &ed.ui()).ends_with("\xE2\x80\xA2"));
    fs::remove_all(project);
  }
}

}  // namespace
}  // namespace zub::editor::testing
