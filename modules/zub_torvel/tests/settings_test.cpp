/*
 * Checks how a torvel's settings are kept in two TOML files: one in the project, and one for
 * secret fields in a settings folder apart from it. The tests build a manifest, which decides the
 * type and default of a field and the file it belongs to, and pass it with both paths to the
 * reader and the writer. They work on real files in a folder made for each test, so modes, links
 * and damaged content are checked on disk.
 */
#include "zub/torvel/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "not_a_file.hpp"

namespace zub::torvel {
namespace {
namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    // The removal that follows clears what an interrupted run of the same name left.
    dir = fs::temp_directory_path() / ("zub_torvel_settings_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    project = dir / "project";
    settings = dir / "settings";
    fs::create_directories(project);
    // This works out the path and creates nothing: the tests that expect no secrets file rely on
    // that.
    secrets = secrets_file_path(settings, project);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // `config` follows the info table directly, so it has to begin with a table header or its keys
  // would fall under `[torvel]`.
  static Manifest manifest(std::string_view config) {
    auto m = read_manifest_text(fmt::format(
        "schema = 1\n[torvel]\nid = \"acme.weather\"\nname = \"W\"\npublisher = \"acme\"\ndescription = \"d\"\n"
        "version = \"1.0.0\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\n{}",
        config));
    EXPECT_TRUE(m.has_value()) << m.error().chain();
    return *m;
  }

  fs::path dir, project, settings, secrets;
};

constexpr std::string_view two_fields =
    "[config.api_key]\ntype = \"string\"\nsecret = true\n[config.city]\ntype = \"string\"\ndefault = \"Bern\"\n";

TEST_F(SettingsTest, TheSecretFileIsNamedByTheProjectPathAsWritten) {
  const fs::path a = secrets_file_path(settings, "/work/p");
  EXPECT_EQ(a.parent_path(), settings / "torvel-secrets");
  // Sixteen hex digits and the five characters of `.toml`.
  EXPECT_EQ(a.filename().string().size(), 16u + 5u);
  EXPECT_EQ(a.extension(), ".toml");
  // The first 16 digits of sha256("/work/p").
  EXPECT_EQ(a.filename().string(), "1eb39ff2d919a732.toml");
  // The path is hashed as text, so a trailing slash names another file for the same folder.
  // Callers must spell the project path the same way each time to find their secrets.
  EXPECT_NE(a, secrets_file_path(settings, "/work/p/"));
}

TEST_F(SettingsTest, DefaultsWithoutFiles) {
  // With neither file there, each field takes the default of its type; a choice takes its first
  // option.
  Manifest m = manifest(
      "[config.n]\ntype = \"number\"\n[config.i]\ntype = \"integer\"\n[config.b]\ntype = \"boolean\"\n"
      "[config.c]\ntype = \"choice\"\noptions = [\"x\", \"y\"]\n[config.col]\ntype = \"color\"\n"
      "[config.s]\ntype = \"string\"\n[config.u]\ntype = \"url\"\n");
  auto values = read_settings(project, secrets, m);
  ASSERT_TRUE(values) << values.error().chain();
  EXPECT_EQ(*values, (Settings{{"b", json::Value(false)},
                               {"c", json::Value("x")},
                               {"col", json::Value("#ffffff")},
                               {"i", json::Value(0)},
                               {"n", json::Value(0.0)},
                               {"s", json::Value("")},
                               {"u", json::Value("")}}));
}

TEST_F(SettingsTest, ASecretGoesOnlyToTheSecretFileMode0600) {
  Manifest m = manifest(two_fields);
  // `other` belongs to another torvel and must survive the save, while `gone` below is not in the
  // manifest and must be dropped.
  write(project / "torvels.settings.toml", "[other]\nkeep = 1\n");
  ASSERT_TRUE(write_settings(project, secrets, m,
                             {{"api_key", json::Value("s3cr3t")}, {"city", json::Value("Rome")}, {"gone", json::Value(1)}}));
  const std::string plain = read(project / "torvels.settings.toml");
  EXPECT_TRUE(plain.starts_with(std::string(project_settings_header) + "\n")) << plain;
  EXPECT_EQ(plain.find("s3cr3t"), std::string::npos) << plain;
  EXPECT_NE(plain.find("Rome"), std::string::npos) << plain;
  EXPECT_NE(plain.find("keep"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("gone"), std::string::npos) << plain;
  auto doc = read_settings_file(project / "torvels.settings.toml");
  ASSERT_TRUE(doc);
  // The id contains a dot, so the table header has to be quoted; bare, it would be read as
  // `weather` inside `acme`.
  EXPECT_EQ((*doc)["acme.weather"]["city"].value<std::string>(), "Rome") << "one key, not a nested path: " << plain;

  const std::string secret = read(secrets);
  EXPECT_TRUE(secret.starts_with(std::string(secret_settings_header) + "\n")) << secret;
  EXPECT_NE(secret.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(secret.find("Rome"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(secrets.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(secrets.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(fs::path(secrets.string() + ".tmp")));

  auto back = read_settings(project, secrets, m);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (Settings{{"api_key", json::Value("s3cr3t")}, {"city", json::Value("Rome")}}));
}

// Texts come back from both files as they were saved, however they begin, end or quote.
TEST_F(SettingsTest, SavedTextsReadBackUnchanged) {
  // TOML drops a line feed directly after the opening quotes of a multi-line string, so a text
  // that begins with one loses it unless the writer allows for that. Three quotes in a row could
  // end such a string early.
  const std::string texts[] = {"\nbegins with a line feed", "\n\ntwo of them", "ends with one\n", "two\nlines",
                               "it's \"quoted\"\tand\ttabbed", "C:\\path\\", "'''", "\"\"\""};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Manifest m = manifest(two_fields);
    ASSERT_TRUE(write_settings(project, secrets, m, {{"api_key", json::Value(text)}, {"city", json::Value(text)}}));
    auto back = read_settings(project, secrets, m);
    ASSERT_TRUE(back) << back.error().chain() << "\n" << read(project / "torvels.settings.toml");
    EXPECT_EQ(*back, (Settings{{"api_key", json::Value(text)}, {"city", json::Value(text)}}))
        << read(project / "torvels.settings.toml") << read(secrets);
  }
}

TEST_F(SettingsTest, ValuesInTheWrongFileAreIgnoredAndDroppedBySaving) {
  Manifest m = manifest(two_fields);
  // `api_key` is secret, so its value in the project file is passed over and the default, an empty
  // string, is read.
  write(project / "torvels.settings.toml", "[\"acme.weather\"]\napi_key = \"leaked\"\ncity = 7\n");
  auto values = read_settings(project, secrets, m);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->at("api_key"), json::Value(""));
  EXPECT_EQ(values->at("city"), json::Value(7)) << "a stored value keeps its kind";
  ASSERT_TRUE(write_settings(project, secrets, m, *values));
  EXPECT_EQ(read(project / "torvels.settings.toml").find("leaked"), std::string::npos);
}

TEST_F(SettingsTest, NoSecretFileIsMadeForATorvelWithoutSecrets) {
  Manifest m = manifest("[config.city]\ntype = \"string\"\n");
  ASSERT_TRUE(write_settings(project, secrets, m, {{"city", json::Value(nullptr)}}));
  EXPECT_FALSE(fs::exists(secrets));
  EXPECT_FALSE(fs::exists(secrets.parent_path()));
  auto back = read_settings(project, secrets, m);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at("city"), json::Value("")) << "a null is not written";
}

TEST_F(SettingsTest, ADamagedFileIsNamedAndNothingIsWritten) {
  Manifest m = manifest(two_fields);
  const fs::path file = project / "torvels.settings.toml";
  write(file, "this is = = not toml");
  auto values = read_settings(project, secrets, m);
  ASSERT_FALSE(values);
  EXPECT_EQ(values.error().message(), file.string() + " is damaged");
  // That no secrets file exists afterwards shows the damage is found before the secret is written.
  // A writer that saved the secret first would leave half a save.
  auto written = write_settings(project, secrets, m, {{"api_key", json::Value("x")}, {"city", json::Value("y")}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), file.string() + " is damaged");
  EXPECT_EQ(read(file), "this is = = not toml");
  EXPECT_FALSE(fs::exists(secrets));
}

TEST_F(SettingsTest, ASettingsFileThatIsNoFileIsNamed) {
  Manifest m = manifest(two_fields);
  const fs::path file = project / "torvels.settings.toml";
  for (const test::NotAFile& r : test::not_a_file_kinds()) {
    // The path was cleared just before, so what the previous kind left there does not hinder
    // making the next.
    fs::remove_all(file);
    ASSERT_TRUE(r.make(file)) << r.cause;
    auto values = read_settings(project, secrets, m);
    ASSERT_FALSE(values) << r.cause;
    EXPECT_EQ(values.error().chain(), fmt::format("reading {}: {}", file.string(), r.cause));
  }
}

TEST_F(SettingsTest, ASecretsFolderThatIsALinkIsRefused) {
  Manifest m = manifest(two_fields);
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(settings);
  // Following the link would put the secret in a folder outside the settings. The empty target at
  // the end shows that nothing was written through it.
  fs::create_directory_symlink(dir / "elsewhere", settings / "torvel-secrets");
  auto written = write_settings(project, secrets, m, {{"api_key", json::Value("x")}});
  ASSERT_FALSE(written);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

}  // namespace
}  // namespace zub::torvel
