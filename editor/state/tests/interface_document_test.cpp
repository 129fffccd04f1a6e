// The open interface document: element paths, Revert, and the opening guard.

#include "editor_fixture.hpp"
#include "zub/editor/editor_ui.hpp"

namespace zub::editor::testing {
namespace {

// A path is "root" followed by child indices, so root.0.0 is the label inside the panel. A leading
// plus is accepted; a minus, an empty part or trailing characters are not. The longest index is 2
// to the power of 64, one more than 64 bits can hold: if it wrapped to 0, it would wrongly find
// the panel.
TEST(InterfaceElementPath, AcceptsRootAndDecimalIndices) {
  auto root = xui::parse_document("<interface><panel><label/></panel><button/></interface>");
  ASSERT_TRUE(root);
  // The expected pointers lead into root itself, so a match proves that the very node of this tree
  // is returned.
  const std::pair<std::string_view, const xui::Element*> cases[] = {
      {"root", &*root},
      {"root.0", &root->children[0]},
      {"root.+1", &root->children[1]},
      {"root.0.0", &root->children[0].children[0]},
      {"root.", nullptr},
      {"root..1", nullptr},
      {"root.-1", nullptr},
      {"root.+", nullptr},
      {"root.1x", nullptr},
      {"body.0", nullptr},
      {"root.99", nullptr},
      {"root.0.0.0", nullptr},
      {"root.18446744073709551616", nullptr},
      {"0", nullptr},
      {"", nullptr},
  };
  for (auto [path, expected] : cases) EXPECT_EQ(element_at_path(*root, path), expected) << path;
}

TEST(InterfaceHistory, RevertThenUndoRestoresTheEdit) {
  InterfaceDocument doc;
  doc.saved_text = "<interface />";
  doc.text = "<interface><label /></interface>";
  doc.selected_path = "root.0";
  // Setting the text field does not touch the tree, so the tree has to be rebuilt by hand first.
  reparse_interface_document(doc);
  revert_interface_document(doc);
  EXPECT_EQ(doc.text, doc.saved_text);
  EXPECT_FALSE(doc.selected_path);
  EXPECT_TRUE(doc.tree->children.empty());
  interface_undo(doc);
  EXPECT_EQ(doc.text, "<interface><label /></interface>");
  EXPECT_EQ(doc.tree->children.size(), 1u);
  // Revert of an unchanged document records nothing.
  interface_redo(doc);
  // The redo has just applied the revert again, so the text already equals saved_text here.
  std::size_t undo = doc.undo.size();
  revert_interface_document(doc);
  EXPECT_EQ(doc.undo.size(), undo);
}

// While the source tab is shown, deleting does nothing. The single undo entry at the end shows
// that the ignored attempt recorded no step either.
TEST(InterfaceHistory, RemoveSelectedOnlyWhileEditable) {
  InterfaceDocument doc;
  doc.text = "<interface><label /><button /></interface>";
  reparse_interface_document(doc);
  doc.selected_path = "root.+1";
  doc.source_tab = true;
  delete_selected_element(doc);
  EXPECT_EQ(doc.tree->children.size(), 2u);
  doc.source_tab = false;
  delete_selected_element(doc);
  EXPECT_EQ(doc.tree->children.size(), 1u);
  EXPECT_EQ(doc.undo.size(), 1u);
}

TEST_F(EditorTest, OpeningAnotherInterfaceWhileEditedIsRefused) {
  fs::path p = open("basic");
  write_file(p / "interfaces/a.xui", "<interface />\n");
  write_file(p / "interfaces/b.xui", "<interface><label /></interface>\n");
  EditorUi ui = new_editor_ui({}, {});
  open_interface_document(s(), ui, "interfaces/a.xui");
  ASSERT_TRUE(ui.interface_document);
  // A text that differs from saved_text counts as an unsaved edit. Making the two equal again
  // further down lifts the guard without a save.
  ui.interface_document->text = "<interface></interface>";
  open_interface_document(s(), ui, "interfaces/b.xui");
  EXPECT_EQ(s().status->text, "Save or revert the current interface before opening another one.");
  EXPECT_EQ(ui.interface_document->path, "interfaces/a.xui");
  EXPECT_EQ(ui.interface_document->text, "<interface></interface>");
  // The same path shows the open document as it is.
  open_interface_document(s(), ui, "interfaces/a.xui");
  EXPECT_EQ(ui.interface_document->text, "<interface></interface>");
  ui.interface_document->text = ui.interface_document->saved_text;
  open_interface_document(s(), ui, "interfaces/b.xui");
  EXPECT_EQ(ui.interface_document->path, "interfaces/b.xui");
  // A load error leaves the open document.
  open_interface_document(s(), ui, "interfaces/missing.xui");
  EXPECT_EQ(ui.interface_document->path, "interfaces/b.xui");
}

// A draft read from one project is never written into the one opened after it, though
// both hold a file of its name.
TEST_F(EditorTest, ADraftIsNeverSavedIntoAnotherProject) {
  fs::path first = open("basic");
  write_file(first / "interfaces/a.xui", "<interface />\n");
  // The draft belongs to the project that is open at this moment, so it has to be loaded before
  // the second one is opened.
  auto doc = load_interface_document(s(), "interfaces/a.xui");
  ASSERT_TRUE(doc);
  doc->text = "<interface><label /></interface>\n";
  // The copy ends up with the same relative path and the same file content, so neither could tell
  // the two projects apart when saving.
  fs::path second = dir_ / "second";
  fs::copy(projects_dir() / "basic", second, fs::copy_options::recursive);
  write_file(second / "interfaces/a.xui", "<interface />\n");
  ASSERT_TRUE(s().open_project(second));
  auto saved = save_interface_document(*doc, s());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().chain(), "interfaces/a.xui is of a project no longer open");
  EXPECT_EQ(read_file(second / "interfaces/a.xui"), "<interface />\n");
}

}  // namespace
}  // namespace zub::editor::testing
