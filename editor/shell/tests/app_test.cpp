// EditorApp without a window: start options, the close sequence, project
// switching, the request queue with scripted dialogs, and the publisher key import.
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "zub/editor/export/export_window.hpp"
#include "zub/editor/torvel_manager/torvel_manager.hpp"
#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/shell/settings.hpp"
#include "zub/export_security/publisher_key.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are, so comparisons see exact line ends. A file that cannot be opened
// gives an empty string, not an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers each dialog with the next scripted path; records the titles it was shown.
class ScriptedDialogs final : public FileDialogs {
 public:
  // Used from the front, one per dialog. An empty optional, or a list that has run out, acts as a
  // cancelled dialog.
  std::vector<std::optional<fs::path>> answers;
  std::vector<std::string> titles;
  // Runs parallel to titles: entry n holds the filters of dialog n. A folder dialog adds an empty
  // list, so the indexes stay in step.
  std::vector<std::vector<FileFilter>> filters;
  bool available() const override { return true; }
  std::optional<fs::path> pick_folder(std::string_view title, const fs::path&) override { return next(title, {}); }
  std::optional<fs::path> pick_file(std::string_view title, const std::vector<FileFilter>& f) override {
    return next(title, f);
  }
  std::vector<fs::path> pick_files(std::string_view title, const std::vector<FileFilter>& f) override {
    auto one = next(title, f);
    return one ? std::vector<fs::path>{*one} : std::vector<fs::path>{};
  }

 private:
  // Records the call before looking for an answer, so even a cancelled dialog shows up in titles
  // and filters.
  std::optional<fs::path> next(std::string_view title, const std::vector<FileFilter>& f) {
    titles.emplace_back(title);
    filters.push_back(f);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

// Gives each test its own temporary folder with copies of two sample projects, so saves, renames
// and deliberate damage never reach the source tree.
class App : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_editor_app_" + std::to_string(rd()));
    fs::create_directories(root_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", root_ / "garden", fs::copy_options::recursive);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/courtyard", root_ / "courtyard", fs::copy_options::recursive);
  }
  void TearDown() override {
    // The app goes first, while its project and settings folders still exist. The error_code
    // overload keeps a failed removal from throwing out of the teardown.
    app_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Builds a fresh app with new scripted dialogs and a settings folder under root_. Calling it
  // again destroys the previous app, so references from earlier calls dangle. Set the dialog
  // answers after this call, because it replaces dialogs_.
  EditorApp& make(StartOptions options = {}, std::optional<fs::path> project = std::nullopt) {
    app_ = make_editor_app(std::move(options), std::move(project), new_editor_world(), new_editor_ui({}, {}));
    dialogs_ = std::make_shared<ScriptedDialogs>();
    app_->file_dialogs = dialogs_;
    app_->settings_folder = root_ / "settings";
    return *app_;
  }
  // A failed ASSERT leaves only this helper, not the test that called it; the test runs on with
  // the failure recorded.
  void open(EditorApp& app, const std::string& name) { ASSERT_TRUE(switch_project(app, root_ / name)); }

  fs::path root_;
  std::unique_ptr<EditorApp> app_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

TEST_F(App, TerrainOptionMarksTheTitleAndTheCloseSavesIt) {
  StartOptions o;
  o.terrain = true;
  EditorApp& app = make(o);
  open(app, "garden");
  EXPECT_EQ(editor_window_title(app.state), "Zub \xE2\x80\x94 Garden \xE2\x80\x94 main.zscene");
  // The option was stored when the app was built and takes effect only here, after a project is
  // open. It changes the scene, which is what the dot at the title's end and the saved text below
  // rely on.
  apply_start_options(app);
  app.state.sync_history(true);  // the frame's history step, before it sets the title
  EXPECT_TRUE(editor_window_title(app.state).ends_with(" \xE2\x80\xA2"));
  // Closing with unsaved changes saves them without asking, then sets exit_requested. The scene
  // file on disk is the proof that the save took place.
  EXPECT_TRUE(close_requested(app));
  EXPECT_TRUE(app.exit_requested);
  EXPECT_NE(read_text(root_ / "garden/main.zscene").find("terrain"), std::string::npos);
}

TEST_F(App, UnsavableInterfaceDraftKeepsTheWindowOpen) {
  EditorApp& app = make();
  open(app, "garden");
  auto doc = load_interface_document(app.state, "ui/hud.xui");
  ASSERT_TRUE(doc) << doc.error().chain();
  app.ui.interface_document = std::move(*doc);
  // Text that cannot be saved as an interface makes the save fail, which has to stop the close.
  app.ui.interface_document->text = "<<< not an interface";
  EXPECT_FALSE(close_requested(app));
  EXPECT_FALSE(app.exit_requested);
  // Asked as any document that cannot be saved: the card, with Close without saving.
  ASSERT_TRUE(app.ui.close_refused);
  ASSERT_EQ(app.ui.close_refused->size(), 1u);
  EXPECT_TRUE(app.ui.close_refused->front().starts_with("Couldn't save ui/hud.xui: ")) << app.ui.close_refused->front();
  // A refused close and a refused project switch are kept apart, so the card for one must not
  // bring up the other.
  EXPECT_FALSE(app.ui.refused_switch);
}

TEST_F(App, OptionsThatNeedAProjectOnlySetTheStatus) {
  StartOptions o;
  o.wizard = true;
  EditorApp& app = make(o);
  // With no project open the wizard option opens no window and leaves only a status message.
  apply_start_options(app);
  EXPECT_TRUE(open_tool_windows(app.ui).empty());
  ASSERT_TRUE(app.state.status);
  EXPECT_EQ(app.state.status->text, "Open or create a project first (Project menu)");

  open(app, "garden");
  // The same options work on a second call once a project is open, so the first attempt did not
  // use them up.
  apply_start_options(app);
  EXPECT_EQ(open_tool_windows(app.ui), std::vector<ToolWindowKind>{ToolWindowKind::Export});
  const ToolWindowInfo& info = tool_window_info(ToolWindowKind::Export);
  EXPECT_EQ(info.title, "Zub");
  EXPECT_EQ(info.width, 640u);
  EXPECT_EQ(info.height, 700u);
}

TEST_F(App, ToolWindowsOpenInTableOrder) {
  EditorApp& app = make();
  // Opened in the reverse of the expected order, so the result can only follow the table and not
  // the order of opening. Both states are reached without the app, and closing them below leaves
  // neither open.
  export_window_state().open = true;
  torvel_manager_state().open = true;
  EXPECT_EQ(open_tool_windows(app.ui),
            (std::vector<ToolWindowKind>{ToolWindowKind::TorvelManager, ToolWindowKind::Export}));
  close_tool_window(app.ui, ToolWindowKind::TorvelManager);
  EXPECT_EQ(open_tool_windows(app.ui), std::vector<ToolWindowKind>{ToolWindowKind::Export});
  close_tool_window(app.ui, ToolWindowKind::Export);
  EXPECT_TRUE(open_tool_windows(app.ui).empty());
}

TEST_F(App, SwitchingProjectsSavesTheSceneFirst) {
  EditorApp& app = make();
  open(app, "garden");
  app.state.add_object(0, std::nullopt);
  // No frames run here, so the history step is made by hand before the scene is checked for
  // unsaved changes.
  app.state.sync_history(true);
  ASSERT_TRUE(app.state.scene_is_dirty());
  // Taken after the edit but before the switch: a difference afterwards shows that the switch, and
  // not add_object, wrote the file.
  std::string before = read_text(root_ / "garden/main.zscene");
  EXPECT_TRUE(switch_project(app, root_ / "courtyard"));
  EXPECT_NE(read_text(root_ / "garden/main.zscene"), before);
  EXPECT_EQ(app.state.project->config.project.title, "Courtyard");
}

TEST_F(App, FailedSaveKeepsTheOldProject) {
  EditorApp& app = make();
  open(app, "garden");
  app.state.add_object(0, std::nullopt);
  app.state.sync_history(true);
  // The scene file's place is taken by a folder, so the save cannot write it.
  fs::remove(root_ / "garden/main.zscene");
  // The entry inside makes the folder non-empty, so it can be neither opened as a file nor
  // replaced by renaming another file over it.
  fs::create_directories(root_ / "garden/main.zscene/x");
  // The save comes before the old project is let go. When it fails, the switch returns false and
  // Garden stays open with its unsaved object.
  EXPECT_FALSE(switch_project(app, root_ / "courtyard"));
  EXPECT_EQ(app.state.project->config.project.title, "Garden");
  ASSERT_TRUE(app.state.status);
  EXPECT_EQ(app.state.status->text, "Could not save main.zscene");
}

TEST_F(App, UnsavedInterfaceEditsAreSavedBeforeTheSwitch) {
  EditorApp& app = make();
  open(app, "garden");
  auto doc = load_interface_document(app.state, "ui/hud.xui");
  ASSERT_TRUE(doc);
  app.ui.interface_document = std::move(*doc);
  // One more newline makes the draft differ from the file while it stays a valid interface, so
  // this save can succeed.
  app.ui.interface_document->text += "\n";
  const std::string draft = app.ui.interface_document->text;
  app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::switch_project, root_ / "courtyard"});
  drain_editor_requests(app);
  EXPECT_EQ(read_text(root_ / "garden/ui/hud.xui"), draft);
  EXPECT_EQ(app.state.project->config.project.title, "Courtyard");
  // The draft belongs to the old project; once written there, it must not carry over into the new
  // one.
  EXPECT_FALSE(app.ui.interface_document);
  EXPECT_TRUE(app.ui.requests.empty());
}

TEST_F(App, OpenProjectRequestAsksForAFolder) {
  EditorApp& app = make();
  // One answer only: the first request takes it, and the second finds the list empty, which is how
  // the cancel further down comes about.
  dialogs_->answers = {root_ / "courtyard"};
  app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::open_project_dialog});
  drain_editor_requests(app);
  EXPECT_EQ(dialogs_->titles, std::vector<std::string>{"Open a Zub project folder"});
  ASSERT_TRUE(app.state.project);
  EXPECT_EQ(app.state.project->config.project.title, "Courtyard");

  // Cancelling changes nothing.
  app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::open_project_dialog});
  drain_editor_requests(app);
  EXPECT_EQ(app.state.project->config.project.title, "Courtyard");
}

// Answers nothing: the system has no dialog program.
class NoDialogs final : public FileDialogs {
 public:
  bool available() const override { return false; }
  std::optional<fs::path> pick_folder(std::string_view, const fs::path&) override { return std::nullopt; }
  std::optional<fs::path> pick_file(std::string_view, const std::vector<FileFilter>&) override { return std::nullopt; }
  std::vector<fs::path> pick_files(std::string_view, const std::vector<FileFilter>&) override { return {}; }
};

TEST_F(App, WithoutNativeDialogsThePathIsTypedInTheEditor) {
  EditorApp& app = make();
  // Replaces the scripted dialogs that make() installed, so the request has to fall back to the
  // prompt.
  app.file_dialogs = std::make_shared<NoDialogs>();
  app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::open_project_dialog});
  drain_editor_requests(app);
  ASSERT_TRUE(app.ui.path_prompt);
  EXPECT_EQ(app.ui.path_prompt->title, "Open a Zub project folder");
  // What the prompt queues once a path is typed and confirmed.
  EditorRequest typed = app.ui.path_prompt->request;
  typed.path = root_ / "courtyard";
  app.ui.requests.push_back(typed);
  drain_editor_requests(app);
  ASSERT_TRUE(app.state.project);
  EXPECT_EQ(app.state.project->config.project.title, "Courtyard");
}

TEST_F(App, ImportedPublisherKeyIsOwnerOnly) {
  EditorApp& app = make();
  auto key = export_security::generate_publisher_key();
  ASSERT_TRUE(key) << key.error().chain();
  const std::string text = export_security::publisher_key_file_text(*key);
  // The source is made readable by everyone (0644), so the 0600 found on the stored key must come
  // from the import and not from copied permissions.
  fs::path source = root_ / "studio.zubkey";
  std::ofstream(source) << text;
  ::chmod(source.c_str(), 0644);
  dialogs_->answers = {source};
  app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::import_publisher_key});
  drain_editor_requests(app);
  EXPECT_EQ(dialogs_->titles, std::vector<std::string>{"Import a Zub publisher key"});
  // The dialog offers no filter, so a key file with any extension can be picked; its contents
  // decide whether it is accepted.
  EXPECT_TRUE(dialogs_->filters.at(0).empty());
  fs::path stored = root_ / "settings/keys/publisher.key";
  ASSERT_TRUE(fs::exists(stored));
  EXPECT_EQ(read_text(stored), text);
  struct stat st {};
  ASSERT_EQ(::stat(stored.c_str(), &st), 0);
  // The mask drops the file type bits: a regular file's 0100600 & 0777 gives 0600, read and write
  // for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(app.state.status);
  EXPECT_EQ(app.state.status->text,
            "Imported publisher key " + export_security::publisher_key_id(key->public_key()));
  // Exactly one entry in the folder: the import leaves no temporary file beside the key.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "settings/keys"), fs::directory_iterator()), 1);
}

TEST_F(App, PublisherKeyImportNeverReplacesAKeyOrTakesOtherBytes) {
  auto key = export_security::generate_publisher_key();
  ASSERT_TRUE(key);
  fs::path good = root_ / "good.zubkey";
  std::ofstream(good) << export_security::publisher_key_file_text(*key);
  fs::path junk = root_ / "junk.zubkey";
  std::ofstream(junk) << "secret";
  fs::path pipe = root_ / "pipe.zubkey";
  // A named pipe with no writer. An ordinary blocking open for reading would wait forever and hang
  // the test, so the import must turn it down without one.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path stored = root_ / "settings/keys/publisher.key";
  const std::string exists = fmt::format(
      "A publisher key already exists at {}. Move it away (keep a backup) to import another.", stored.string());
  // What stands at the key's destination when the import starts.
  enum class Before { nothing, key_file, link };
  struct Case {
    fs::path source;
    Before before;
    std::string message_part;
  } cases[] = {
      {junk, Before::nothing, "not a Zub publisher key file"},
      {pipe, Before::nothing, "not a regular file"},
      {good, Before::key_file, exists},
      // A link planted where the key goes is not followed: its target stays untouched.
      {good, Before::link, exists},
  };
  // Each round starts from a new app and an emptied settings folder, so neither a status nor a
  // stored key from the round before can satisfy a check. remove_all deletes a link itself and
  // does not follow it.
  for (const auto& c : cases) {
    EditorApp& app = make();
    fs::remove_all(root_ / "settings");
    fs::remove(root_ / "elsewhere");
    // The keys folder must exist before an old key or a link can be put into it, since neither an
    // ofstream nor create_symlink makes parent folders.
    fs::create_directories(stored.parent_path());
    if (c.before == Before::key_file) std::ofstream(stored) << "old key";
    // The link dangles, as its target was removed above. A check that follows links would report
    // the place as free, and a plain write would then create the target.
    if (c.before == Before::link) fs::create_symlink(root_ / "elsewhere", stored);
    dialogs_->answers = {c.source};
    app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::import_publisher_key});
    drain_editor_requests(app);
    ASSERT_TRUE(app.state.status) << c.source;
    EXPECT_NE(app.state.status->text.find(c.message_part), std::string::npos) << app.state.status->text;
    // Only a write through the link could create this file, so its absence shows that the link was
    // not followed.
    EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
    if (c.before == Before::key_file) {
      EXPECT_EQ(read_text(stored), "old key");
    }
    if (c.before == Before::nothing) {
      // symlink_status looks at the entry itself, so a dangling link left behind would also be
      // caught; plain exists on the path would miss it.
      EXPECT_FALSE(fs::exists(fs::symlink_status(stored)));
    }
  }
}

TEST_F(App, ImportDialogNeedsAProjectAndOffersTheKinds) {
  EditorApp& app = make();
  app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::import_files_dialog});
  drain_editor_requests(app);
  EXPECT_TRUE(dialogs_->titles.empty());  // skipped without a project

  open(app, "garden");
  app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::import_files_dialog});
  drain_editor_requests(app);
  // One title, although two requests were made: the first, without a project, never reached the
  // dialogs. ASSERT guards the at(0) below.
  ASSERT_EQ(dialogs_->titles, std::vector<std::string>{"Import files"});
  const std::vector<FileFilter>& f = dialogs_->filters.at(0);
  std::vector<std::string> names;
  for (const FileFilter& one : f) names.push_back(one.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Everything Zub can use", "Sounds", "Images", "Videos",
                                             "Data and Markdown", "3D models", "Scripts, scenes and diagrams"}));
  // The combined filter is pinned by its size, its first five entries and its last one. Adding or
  // removing a file type changes this count. Note that xui is in this list but not in the scripts
  // filter, f[6].
  ASSERT_EQ(f[0].extensions.size(), 57u);
  EXPECT_EQ(std::vector<std::string>(f[0].extensions.begin(), f[0].extensions.begin() + 5),
            (std::vector<std::string>{"x", "zx", "zscene", "zdiagram", "xui"}));
  EXPECT_EQ(f[0].extensions.back(), "stl");
  EXPECT_EQ(f[1].extensions, (std::vector<std::string>{"wav", "mp3", "ogg", "oga", "flac", "aac", "m4a"}));
  EXPECT_EQ(f[6].extensions, (std::vector<std::string>{"x", "zx", "zscene", "zdiagram"}));
}

TEST_F(App, SwitchingProjectsRemembersTheFolderAndClearsTheOldViews) {
  EditorApp& app = make();
  open(app, "garden");
  // Leaves a search and an open preview behind, so the switch has something to clear.
  app.ui.search_query = "tree";
  open_in_main_view(app.ui, app.state, "main.zscene");
  ASSERT_TRUE(app.ui.preview_path);
  open(app, "courtyard");
  EXPECT_TRUE(app.ui.search_query.empty());
  EXPECT_FALSE(app.ui.open_tab);
  EXPECT_FALSE(app.ui.preview_mode);
  EXPECT_FALSE(app.ui.preview_path);
  EXPECT_TRUE(app.ui.main_view_open);
  // Newest first. Both sides use canonical paths, because the temporary folder may itself be
  // reached through a link and would then differ as text.
  const std::vector<fs::path> expected{fs::canonical(root_ / "courtyard"), fs::canonical(root_ / "garden")};
  EXPECT_EQ(app.ui.recent_projects, expected);
  // Read back from the settings folder: the list must be on disk already after the switch, not
  // only in memory.
  EXPECT_EQ(read_recent_projects(root_ / "settings"), expected);
}

TEST_F(App, QuibAskKeepsItsQuestionForTheAssistant) {
  StartOptions o;
  o.quib_ask = "How do I make the hero jump?";
  EditorApp& app = make(o);
  apply_start_options(app);
  EXPECT_TRUE(app.state.assistant_open);
  EXPECT_EQ(app.state.assistant.input, "How do I make the hero jump?");
  // No mode was given, so the question goes to the default one; the second half shows that
  // quib_mode overrides it.
  EXPECT_EQ(app.state.assistant.mode, "buddy");
  EXPECT_TRUE(app.state.assistant.auto_ask);
  EXPECT_TRUE(app.state.assistant.focus_input);

  o.quib_mode = "fetch";
  // This destroys the first app, so `app` must not be used from here on.
  EditorApp& second = make(o);
  apply_start_options(second);
  EXPECT_EQ(second.state.assistant.mode, "fetch");
  EXPECT_EQ(second.state.assistant.input, "How do I make the hero jump?");
}

TEST_F(App, ThemeSaveWritesTheSetting) {
  EditorApp& app = make();
  app.ui.requests.push_back(EditorRequest{EditorRequest::Kind::save_theme, {}, {}, true});
  drain_editor_requests(app);
  EXPECT_TRUE(read_theme_setting(root_ / "settings"));
}

// The Scene View's gizmos over a big scene put more vertices into one window than
// 16-bit indices reach; the painter takes each command's vertex offset, so ImGui may
// split the list instead of wrapping its indices.
TEST_F(App, OneWindowMayHoldMoreVerticesThanSixteenBitIndicesReach) {
  EditorApp& app = make();
  // Makes the app's ImGui context the current one; the direct ImGui calls below act on whichever
  // context is current.
  ui::bind_ui_context(app.ui_ctx);
  ImGuiIO& io = ImGui::GetIO();
  // No window system feeds ImGui here, so the display size and the frame time are set by hand
  // before NewFrame needs them.
  io.DisplaySize = {800, 600};
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Called for its side effect: it builds the font atlas, which has to exist before the first
  // frame. The pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  for (int frame = 0; frame < 2; ++frame) {  // a new window shows from its second frame
    ImGui::NewFrame();
    ImGui::SetNextWindowSize({700, 500});
    ImGui::Begin("many");
    // Each line takes at least 4 vertices, so 20000 lines make 80000 or more, past the 65536 that
    // a 16-bit index can address. The modulo only keeps the lines' heights between 0 and 499.
    for (int i = 0; i < 20000; ++i) ImGui::GetWindowDrawList()->AddLine({0, float(i % 500)}, {700, float(i % 500)}, 0xFFFFFFFF);
    ImGui::End();
    ImGui::Render();
  }
  // An offset above 0 appears only when ImGui has split the list, which it does only if the
  // backend flags announce support. The test sets no such flag, so this also checks the app's own
  // setup.
  bool offset = false;
  const ImDrawData& data = *ImGui::GetDrawData();
  for (int n = 0; n < data.CmdListsCount; ++n) {
    for (const ImDrawCmd& cmd : data.CmdLists[n]->CmdBuffer) offset = offset || cmd.VtxOffset > 0;
  }
  EXPECT_TRUE(offset);
}

TEST(Links, OnlyWebAddressesOpen) {
  // The scheme matches in either case, something must follow it, and it must stand at the very
  // start: a web address further along, after a dash option, does not count.
  const std::pair<const char*, bool> rows[] = {{"https://zub.dev", true}, {"HTTP://x.y", true},
                                               {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
                                               {"https://", false}, {"-x https://a", false}};
  for (auto [url, ok] : rows) EXPECT_EQ(link_allowed(url), ok) << url;
  // open_link refuses such an address itself, so callers need not check it first.
  EXPECT_FALSE(open_link("file:///etc/passwd"));
}

TEST(Zenity, ArgumentVectorsCarryTitleAndFilters) {
  EXPECT_EQ(zenity_arguments("--directory", "Open Project", {}),
            (std::vector<std::string>{"--file-selection", "--title=Open Project", "--directory"}));
  // The title stays a single element of the argument list, so its semicolon and spaces are plain
  // text and split nothing. An empty mode adds no argument, and the extension zubkey becomes the
  // pattern *.zubkey after the filter's name.
  EXPECT_EQ(zenity_arguments("", "Key; rm -rf /", {{"Publisher key", {"zubkey"}}}),
            (std::vector<std::string>{"--file-selection", "--title=Key; rm -rf /", "--file-filter=Publisher key | *.zubkey"}));
  // A start folder opens the dialog there, with or without its trailing "/".
  for (const char* start : {"/home/u/Zub Projects", "/home/u/Zub Projects/"})
    EXPECT_EQ(zenity_arguments("--directory", "Choose", {}, start),
              (std::vector<std::string>{"--file-selection", "--title=Choose", "--filename=/home/u/Zub Projects/",
                                        "--directory"}));
}

}  // namespace
}  // namespace zub::editor
