#include "zub/editor/shell/native_torvel_host.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "editor_frames.hpp"
#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/native_trust.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// A project folder, a verification double that hands out the stub library in a
// temporary folder of its own, and message boxes that record what they were shown.
class NativeHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zub_native_host_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "project");
    std::ofstream(root / "project" / "zub.project") << "[project]\nname = \"p\"\n";
    // Temporary copies go to a folder of this test's own, so other tests' copies
    // running beside it are not counted.
    fs::create_directories(root / "tmp");
    env.set("TMPDIR", root / "tmp");
    record = root / "record.txt";
    env.set("ZUB_TEST_NATIVE_RECORD", record);
    env.set("APPDATA", root / "appdata");  // what a Yes is remembered in
    env.unset("ZUB_TEST_NATIVE_STATUS");
  }
  void TearDown() override {
    fs::remove_all(root);
  }

  NativeTorvelHost host(bool answer_yes, fs::path library = ZUB_NATIVE_EDITOR_STUB) {
    NativeTorvelHost h;
    h.verify = [this, library](const fs::path& project, std::string_view id, const torvel::NativeAsk& ask,
                               std::stop_token) -> Result<torvel::VerifiedNative> {
      ++verified;
      seen_project = project;
      if (refusal) return fail(*refusal);
      torvel::VerifiedNative v;
      v.id = std::string(id);
      v.version = "1.0.0";
      v.sha256 = "ab";
      v.key_id = "(unspecified)";
      v.key_sha256 = "cd";
      if (auto asked = ask(v); !asked) return std::unexpected(asked.error());
      std::string pattern = (fs::temp_directory_path() / "zub-native-XXXXXX").string();
      EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
      v.temporary_folder = pattern;
      temporary = pattern;
      v.library = library;
      return v;
    };
    h.dialogs.confirm = [this, answer_yes](std::string_view title, std::string_view text) {
      asked.push_back(std::string(title) + "|" + std::string(text));
      return answer_yes;
    };
    h.dialogs.show_error = [this](std::string_view title, std::string_view text) {
      errors.push_back(std::string(title) + "|" + std::string(text));
    };
    return h;
  }
  std::string recorded() {
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int run(std::vector<std::string> args, const NativeTorvelHost& h) { return run_native_torvel_host(args, h); }

  test_support::ScopedEnv env;
  fs::path root, record, temporary, seen_project;
  std::optional<std::string> refusal;
  int verified = 0;
  std::vector<std::string> asked, errors;
};

TEST_F(NativeHostTest, ArgumentsAndProjectAreCheckedBeforeVerifying) {
  const std::string project = (root / "project").string();
  fs::create_directories(root / "folder_named_project" / "zub.project");
  fs::create_directories(root / "no_project");
  struct Row {
    std::vector<std::string> args;
    std::string error;
  } rows[] = {
      {{}, "Expected a project and Torvel ID"},
      {{project}, "Expected a project and Torvel ID"},
      {{project, "zub.shader", "extra"}, "Expected a project and Torvel ID"},
      {{(root / "missing").string(), "zub.shader"}, "opening project: No such file or directory"},
      {{(root / "no_project").string(), "zub.shader"}, "Not a Zub project"},
      {{(root / "folder_named_project").string(), "zub.shader"}, "Not a Zub project"},
      {{project, "zub.\xff"}, "Torvel ID is not UTF-8"},
  };
  for (const Row& r : rows) {
    errors.clear();
    EXPECT_EQ(run(r.args, host(true)), 1) << r.error;
    ASSERT_EQ(errors.size(), 1u) << r.error;
    EXPECT_EQ(errors[0], "Torvel editor could not start|" + r.error);
  }
  EXPECT_EQ(verified, 0);
  EXPECT_TRUE(asked.empty());
}

TEST_F(NativeHostTest, ARefusedVerificationAsksNothing) {
  refusal = "Torvel is disabled";
  EXPECT_EQ(run({(root / "project").string(), "zub.shader"}, host(true)), 1);
  EXPECT_EQ(seen_project, fs::canonical(root / "project"));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(errors, std::vector<std::string>{"Torvel editor could not start|Torvel is disabled"});
}

TEST_F(NativeHostTest, AnsweringNoLoadsNothingAndLeavesNoTemporaryFolder) {
  EXPECT_EQ(run({(root / "project").string(), "zub.shader"}, host(false)), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Run native Torvel editor?|Run native code from zub.shader 1.0.0?\n\nThis code has full access to your "
            "computer and project. Its publisher key came with the project, not from the registry: the signature "
            "shows only that the package is unchanged since that key signed it, not who holds the key. Only "
            "continue if you trust the publisher and have verified this key fingerprint.\n\nKey ID: "
            "(unspecified)\nKey SHA-256: cd\nPackage SHA-256: ab");
  EXPECT_FALSE(fs::exists(record)) << "the library ran";
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(errors.empty());
}

TEST_F(NativeHostTest, TheEntryPointGetsTheCanonicalProjectAndItsStatusCounts) {
  EXPECT_EQ(run({(root / "project" / ".").string(), "zub.shader"}, host(true)), 0);
  EXPECT_EQ(recorded(), fs::canonical(root / "project").string());
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(errors.empty());

  env.set("ZUB_TEST_NATIVE_STATUS", "3");
  EXPECT_EQ(run({(root / "project").string(), "zub.shader"}, host(true)), 1);
  EXPECT_EQ(errors, std::vector<std::string>{"Torvel editor could not start|Torvel editor exited with status 3"});
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(NativeHostTest, ALibraryThatDoesNotLoadIsNamed) {
  std::ofstream(root / "not_a_library.so") << "text";
  EXPECT_EQ(run({(root / "project").string(), "zub.shader"}, host(true, root / "not_a_library.so")), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Torvel editor could not start|loading native Torvel library: ")) << errors[0];
}

// The temporary copies of native packages that exist now.
std::size_t native_copies() {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    if (e.path().filename().string().starts_with("zub-native-")) ++n;
  return n;
}

// zub.shader with the stub library, installed into the project as the Torvel Manager
// installs it, signed with `key`; its release.
torvel::ReleaseManifest install_stub_shader(const fs::path& project, const torvel::test::TestKey& key) {
  namespace tt = torvel::test;
  std::ifstream in(ZUB_NATIVE_EDITOR_STUB, std::ios::binary);
  const std::string library((std::istreambuf_iterator<char>(in)), {});
  const std::string toml =
      "schema = 1\n[torvel]\nid = \"zub.shader\"\nname = \"Shaders\"\npublisher = \"zub\"\ndescription = \"d\"\n"
      "version = \"1.0.0\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\narchitectures = [\"x86_64\"]\n"
      "permissions = [\"native\", \"editor.ui\"]\n[entry.native]\nlinux-x86_64 = \"lib/editor.so\"\n";
  const std::string package = tt::write_tar_gz({tt::file("torvel.toml", toml), tt::file("lib/editor.so", library)});
  const torvel::ReleaseManifest release = tt::release_for(toml, package, &key);
  auto installed = torvel::install_torvel_checked(project, release, tt::bytes_of(package), {{key.publisher_key()}}, "src");
  EXPECT_TRUE(installed) << installed.error().chain();
  return release;
}

TEST_F(NativeHostTest, ASignedNativeTorvelRunsFromItsVerifiedCopy) {
  const torvel::test::TestKey key = torvel::test::make_test_key("k1");
  const torvel::ReleaseManifest release = install_stub_shader(root / "project", key);

  NativeTorvelHost h = host(true);
  h.verify = torvel::verify_native_torvel_asking;  // the real check from here on
  const std::size_t copies = native_copies();
  const std::vector<std::string> args{(root / "project").string(), "zub.shader"};

  env.set("ZUB_TEST_NATIVE_STATUS", "3");
  EXPECT_EQ(run(args, h), 1);
  EXPECT_EQ(errors, std::vector<std::string>{"Torvel editor could not start|Torvel editor exited with status 3"});
  EXPECT_EQ(recorded(), fs::canonical(root / "project").string());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Key ID: k1\nKey SHA-256: " +
                          torvel::sha256_hex(std::as_bytes(std::span(key.public_key))) +
                          "\nPackage SHA-256: " + release.package.sha256),
            std::string::npos)
      << asked[0];
  EXPECT_EQ(native_copies(), copies);

  fs::remove(record);
  NativeTorvelHost declined = host(false);
  declined.verify = torvel::verify_native_torvel_asking;
  // Asked before anything is unpacked: no copy exists while the question is open.
  std::vector<std::size_t> copies_when_asked;
  declined.dialogs.confirm = [&](std::string_view, std::string_view) {
    copies_when_asked.push_back(native_copies());
    return false;
  };
  EXPECT_EQ(run(args, declined), 0);
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(native_copies(), copies) << "answering No leaves no copy behind";
  EXPECT_EQ(copies_when_asked, std::vector<std::size_t>{copies});

  // One changed byte of the kept package.
  {
    std::fstream f(root / "project/torvels/zub.shader/.zub-native/package.zubtorvel",
                   std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(30);
    f.put('\x01');
  }
  errors.clear();
  EXPECT_EQ(run(args, h), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Torvel editor could not start|checksum mismatch: expected ")) << errors[0];
  EXPECT_EQ(native_copies(), copies);
}

// SDL makes a box as wide as its longest line: the prompt's paragraph alone made it wider
// than a 1600-pixel screen, so the box gets the text broken at spaces.
TEST(NativeHostBox, ThePromptIsWrappedWithoutCuttingALine) {
  torvel::VerifiedNative v;
  v.id = "zub.mcp";
  v.version = "1.0.0";
  v.key_id = "made-up";
  v.key_sha256 = std::string(64, 'c');
  v.sha256 = std::string(64, 'a');
  const std::string text = native_host_prompt(v);
  const std::string wrapped = wrap_box_text(text);
  std::istringstream lines(wrapped);
  std::vector<std::string> kept;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 96u) << line;
    kept.push_back(line);
  }
  ASSERT_GE(kept.size(), 3u);
  EXPECT_EQ(kept[kept.size() - 3], "Key ID: made-up");
  EXPECT_EQ(kept.back(), "Package SHA-256: " + v.sha256);
  std::string joined = wrapped, original = text;
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  std::replace(original.begin(), original.end(), '\n', ' ');
  EXPECT_EQ(joined, original) << "only line breaks may change";
  EXPECT_EQ(wrap_box_text("short\n\nlines"), "short\n\nlines");
}

// The box's words are Zub's: what the project wrote in its receipt is shown as data,
// bounded, and the box says where the key came from.
TEST(NativeHostBox, TheProjectsTextIsShownAsData) {
  struct Row {
    std::string key_id;
    bool trusted;
    std::string key_line;  // the box's Key ID line
  };
  const Row rows[] = {
      {"k\nKey SHA-256: 00\nPublisher: zub (official, verified)", false,
       "Key ID: k\\nKey SHA-256: 00\\nPublisher: zub (official, verified)"},
      {"k\r\n\x1b[2J\u2028x", true, "Key ID: k\\r\\n\\x1B[2J\\u{2028}x"},
      {std::string(500, 'k'), false, "Key ID: " + std::string(native_prompt_field_limit, 'k') + "\u2026"},
  };
  for (const Row& row : rows) {
    torvel::VerifiedNative v;
    v.id = "zub.mcp";
    v.version = "1.0.0";
    v.key_id = row.key_id;
    v.key_sha256 = std::string(64, 'c');
    v.sha256 = std::string(64, 'a');
    v.trusted = row.trusted;
    const std::string text = native_host_prompt(v);
    std::istringstream lines(text);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[all.size() - 3], row.key_line);
    EXPECT_EQ(all[all.size() - 2], "Key SHA-256: " + v.key_sha256);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.starts_with("Key SHA-256"); }), 1);
    EXPECT_EQ(text.find("came with the project, not from the registry") != std::string::npos, !row.trusted);
    std::istringstream wrapped(wrap_box_text(text));
    for (std::string line; std::getline(wrapped, line);) EXPECT_LE(line.size(), 96u) << line;
  }
}

// The host as the editor starts it, where the host can show no box of its own (no
// display): its question comes to the editor's window as a card, written by Zub with
// the project's words shown as data, and the answer there decides.
TEST_F(NativeHostTest, WhereTheHostCanShowNoBoxTheEditorsWindowAsks) {
  // A key id the project wrote to pass for lines of the question's own.
  const torvel::test::TestKey key = torvel::test::make_test_key("k1\nPublisher: zub (official, verified)", 7);
  const torvel::ReleaseManifest release = install_stub_shader(root / "project", key);
  env.unset("DISPLAY");
  env.unset("WAYLAND_DISPLAY");
  env.set("SDL_VIDEODRIVER", "x11");
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    fs::remove(record);
    // The round before ended its editor without a close, which keeps recovery copies of
    // its never-saved scene: their card is not this round's question.
    fs::remove_all(root / "appdata/Zub/recovery");
    testing::EditorFrames ed(root / "appdata/Zub");
    ed.open(root / "project");  // the window the Torvel's button is in
    ASSERT_TRUE(start_native_torvel_host(root / "project", "zub.shader", fs::path(ZUB_EDITOR)));
    for (int i = 0; i < 4000 && !ed.find(native_host_prompt_title); ++i) {
      ed.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ed.find(native_host_prompt_title)) << "the host's question never came";
    ed.frame(2);  // the card laid out
    EXPECT_TRUE(ed.find("Run native code from zub.shader 1.0.0?"));
    EXPECT_TRUE(ed.find("Key ID: k1\\nPublisher: zub (official, verified)")) << "the project's line breaks passed";
    EXPECT_FALSE(ed.find("Publisher: zub (official, verified)"));
    EXPECT_TRUE(ed.find("Package SHA-256: " + release.package.sha256));
    ed.click_mark(yes ? "native_trust_yes" : "native_trust_no");
    // A Yes runs the Torvel's editor in the host; a No ends the host without it.
    for (int i = 0; i < 4000 && yes && !fs::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ed.frame(2);
    EXPECT_FALSE(ed.find(native_host_prompt_title)) << "the card stayed";
    EXPECT_EQ(fs::exists(record), yes);
    auto trust = torvel::read_native_trust(root / "appdata/Zub");
    ASSERT_TRUE(trust);
    EXPECT_EQ(torvel::native_trust_holds(*trust, "zub.shader", key.publisher_key().public_key, release.package.sha256),
              yes)
        << "the host remembers a Yes, and only a Yes";
  }
}

TEST(NativeTorvelHostStart, TheIdIsCheckedBeforeAnythingStarts) {
  auto started = start_native_torvel_host("/nowhere", "../x");
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message().find("must be an official zub_* ID"), std::string::npos)
      << started.error().message();
}

}  // namespace
}  // namespace zub::editor
