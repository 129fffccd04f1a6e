// Every kind of open document keeps one record of its file and one check before a
// write: a file another program changed, removed or replaced since it was read is not
// written over unless the user chose Overwrite.

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "editor_fixture.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/diagram_view_state.hpp"
#include "zub/editor/editor_ui.hpp"

namespace zub::editor::testing {
namespace {

// One kind of document: where it lives, how it is read, and a save that gives the
// reason of a refusal (none when written).
struct Kind {
  const char* name;
  const char* path;
  std::function<void(const fs::path&)> make;  // the file before it is read
  std::function<void()> read;
  std::function<std::optional<std::string>(DocumentOverwrite)> save;
  bool offers_overwrite = true;
};

std::optional<std::string> reason(const Result<void>& r) {
  if (r) return std::nullopt;
  return r.error().chain();
}

class DocumentFiles : public EditorTest {};

// Another program's edit that keeps the file's size: one byte changed in place.
void same_size_edit(const fs::path& f) {
  std::string text = read_file(f);
  if (text.empty()) text = "x";
  else text.back() = text.back() == 'a' ? 'b' : 'a';
  write_file(f, text);
}

TEST_F(DocumentFiles, EveryKindRefusesAFileChangedRemovedOrReplacedSinceItWasRead) {
  struct Change {
    const char* name;
    std::function<void(const fs::path&)> apply;
    bool refused;
    const char* why;
  } changes[] = {
      {"rewritten by another program", [](const fs::path& f) { write_file(f, "written by another program\n"); }, true,
       "changed on disk since Zub read it"},
      {"removed", [](const fs::path& f) { fs::remove(f); }, true, "was removed since Zub read it"},
      {"a folder in its place",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directories(f / "inside");
       },
       true, "changed on disk since Zub read it"},
      // The same bytes written again (a newer time) are still what was read.
      {"the same bytes written again",
       [](const fs::path& f) {
         std::string same = read_file(f);
         fs::remove(f);
         write_file(f, same);
       },
       false, ""},
      {"untouched", [](const fs::path&) {}, false, ""},
      // As many bytes as there were, written at once: only the bytes or the file's
      // change time can tell.
      {"rewritten in place with as many bytes", same_size_edit, true, "changed on disk since Zub read it"},
      {"rewritten in place with as many bytes, its time set back",
       [](const fs::path& f) {
         struct stat st {};
         ::stat(f.c_str(), &st);
         same_size_edit(f);
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, f.c_str(), times, 0);
       },
       true, "changed on disk since Zub read it"},
  };

  // The record is the one made when the document was read, or the one its own save
  // made just before the change.
  struct Round {
    const Change* change;
    bool saved_first;
  };
  std::vector<Round> rounds;
  for (const bool saved_first : {false, true})
    for (const Change& change : changes) rounds.push_back({&change, saved_first});
  for (const auto [change_row, saved_first] : rounds) {
    const Change& change = *change_row;
    for (int k = 0; k < 4; ++k) {
      TearDown();
      SetUp();
      fs::path root = open("basic");
      DiagramEditState open_diagram;
      std::optional<InterfaceDocument> interface;
      std::optional<std::size_t> tab;
      Kind kinds[] = {
          {"scene", "scenes/main.zscene", [](const fs::path&) {},
           [&] {
             s().add_object(0, std::nullopt);
             s().sync_history(true);
           },
           [&](DocumentOverwrite o) { return reason(s().save_scene(o)); }},
          {"diagram", "diagrams/a.zdiagram",
           [](const fs::path& f) { write_file(f, diagram::graph_to_json(diagram::Graph{}).value()); },
           [&] {
             load_diagram_document(open_diagram, s(), "diagrams/a.zdiagram");
             open_diagram.graph = diagram::starter_graph();
           },
           [&](DocumentOverwrite o) {
             save_diagram_file(open_diagram, s(), o);
             return open_diagram.save_error;
           }},
          {"interface draft", "interfaces/menu.xui",
           [](const fs::path& f) { write_file(f, "<interface />\n"); },
           [&] {
             interface = load_interface_document(s(), "interfaces/menu.xui").value();
             interface->text = "<interface>\n  <label text=\"mine\" />\n</interface>\n";
           },
           [&](DocumentOverwrite o) { return reason(save_interface_document(*interface, s(), o)); }},
          {"script tab", "scripts/notes.x", [](const fs::path&) {},
           [&] {
             ASSERT_TRUE(s().open_script("scripts/notes.x"));
             tab = *s().active_script_tab;
             s().script_tabs[*tab].text += "\n# mine\n";
           },
           [&](DocumentOverwrite o) {
             if (s().save_script_tab(*tab, o)) return std::optional<std::string>();
             return s().script_tabs[*tab].save_error;
           }},
      };
      Kind& kind = kinds[k];
      SCOPED_TRACE(fmt::format("{}, {}{}", kind.name, change.name, saved_first ? ", after a save" : ""));
      const fs::path file = root / kind.path;
      kind.make(file);
      kind.read();
      if (saved_first) {
        ASSERT_FALSE(kind.save(DocumentOverwrite::ask));
      }
      change.apply(file);
      const bool was_file = fs::is_regular_file(file);
      const std::string outside = was_file ? read_file(file) : "";

      std::optional<std::string> refused = kind.save(DocumentOverwrite::ask);
      if (!change.refused) {
        EXPECT_FALSE(refused) << *refused;
        if (!saved_first) {
          EXPECT_NE(read_file(file), outside);
        }
        continue;
      }
      ASSERT_TRUE(refused);
      EXPECT_NE(refused->find(kind.offers_overwrite ? change.why : "changed on disk"), std::string::npos) << *refused;
      // Nothing was written over, nor made where the file went.
      EXPECT_EQ(fs::is_regular_file(file), was_file);
      if (was_file) {
        EXPECT_EQ(read_file(file), outside);
      }
      if (k == 0) {
        EXPECT_EQ(s().scene_changed_on_disk, std::optional<std::string>(kind.path));
      }
      if (k == 1) {
        EXPECT_TRUE(open_diagram.changed_on_disk);
      }
      if (k == 2) {
        EXPECT_TRUE(interface->changed_on_disk);
      }
      if (k == 3) {
        EXPECT_EQ(s().script_changed_on_disk, std::optional<std::string>(kind.path));
      }

      // Overwrite, where offered, writes the document over a file that is there.
      if (!kind.offers_overwrite || !was_file) continue;
      EXPECT_FALSE(kind.save(DocumentOverwrite::confirmed));
      EXPECT_NE(read_file(file), outside);
      // What was written is now the file as read: the next save asks nothing.
      EXPECT_FALSE(kind.save(DocumentOverwrite::ask));
    }
  }
}

}  // namespace
}  // namespace zub::editor::testing
