/*
 * Tests the publisher key's text form, its short id, and its saving and loading on disk. Text
 * cases compare the reader's exact error messages, so a change of wording must be made here too.
 * Disk cases work in a randomly named folder under the temporary directory and remove it at their
 * end; a failed ASSERT returns earlier and leaves it behind. They use real permissions, links and
 * a FIFO, so they need a POSIX file system.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "scoped_env.hpp"
#include "zub/export_security/publisher_key.hpp"

namespace zub::export_security {
namespace {

// The same fill gives the same key, so tests can compare keys without storing one; a different
// fill stands for another publisher.
PublisherKey fixed_key(std::uint8_t fill = 7) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return *PublisherKey::from_seed(seed);
}

// next_key_line moves rest on past what it returns, stepping over comment lines. The first call
// consumes the header, the second gives the Base64 key. That second line must exist, as the result
// is dereferenced unchecked.
std::string key_line(std::string_view text) {
  std::string_view rest = text;
  next_key_line(rest);
  return std::string(*next_key_line(rest));
}

TEST(PublisherKey, FileTextRoundTripsAndNamesTheKeyId) {
  auto key = *generate_publisher_key();
  std::string text = publisher_key_file_text(key);
  std::string id = publisher_key_id(key.public_key());
  EXPECT_EQ(text, "zub-publisher-key-v1\n# Zub publisher signing key. Keep it private and backed up.\n# public: " + id +
                      "\n" + key_line(text) + "\n");
  // 32 bytes make 11 Base64 groups of 4 characters, the last padded with one '='.
  EXPECT_EQ(key_line(text).size(), 44u);
  auto back = read_publisher_key(text);
  ASSERT_TRUE(back) << back.error().chain();
  EXPECT_EQ(back->seed(), key.seed());
  EXPECT_EQ(back->public_key(), key.public_key());
}

TEST(PublisherKey, KeyIdIsFourGroupsOfTheDigestPrefix) {
  for (std::uint8_t fill : {0, 1, 7, 255}) {
    auto key = fixed_key(fill);
    std::string id = publisher_key_id(key.public_key());
    // 19 is 16 hex digits and 3 dashes, so the id shows 8 bytes of the digest.
    ASSERT_EQ(id.size(), 19u);
    auto bytes = publisher_key_id_bytes(key.public_key());
    std::string hex;
    for (auto b : bytes) hex += fmt::format("{:02x}", b);
    EXPECT_EQ(id, hex.substr(0, 4) + "-" + hex.substr(4, 4) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4));
  }
}

TEST(PublisherKey, ReaderAcceptsAndRefuses) {
  auto key = fixed_key();
  std::string b64 = key_line(publisher_key_file_text(key));
  struct Row {
    std::string text;
    std::string error;  // empty: reads back to the key
  };
  // The accepted rows show what is ignored: CRLF ends, blank and comment lines, outer spaces, text
  // after the key line, a missing final newline, and a public comment that doesn't match the key.
  // The errors tell three stages apart: no right header, no key line, and a key line that doesn't
  // decode to exactly 32 bytes. A byte order mark counts as part of the header line, so it is
  // refused.
  const Row rows[] = {
      {"zub-publisher-key-v1\r\n# c\r\n  " + b64 + "  \r\n", ""},
      {"\n# note\n  zub-publisher-key-v1\n\n# other\n" + b64 + "\nanything at all\n", ""},
      {"zub-publisher-key-v1\n# public: 0000-0000-0000-0000\n" + b64, ""},
      {"", "not a Zub publisher key file"},
      {"# only\n\n  \n", "not a Zub publisher key file"},
      {"\xEF\xBB\xBFzub-publisher-key-v1\n" + b64 + "\n", "not a Zub publisher key file"},
      {"zub-publisher-key-v2\n" + b64 + "\n", "not a Zub publisher key file"},
      {"zub-publisher-key-v1\n", "the key file is empty"},
      {"zub-publisher-key-v1\n" + b64.substr(0, 43) + "\n", "the key file is damaged"},
      // 31 and 33 bytes
      {"zub-publisher-key-v1\nAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\n", "the key file is damaged"},
      {"zub-publisher-key-v1\nAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n", "the key file is damaged"},
      // stray bits in the last symbol
      {"zub-publisher-key-v1\nAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB=\n", "the key file is damaged"},
  };
  for (const auto& r : rows) {
    auto got = read_publisher_key(r.text);
    if (r.error.empty()) {
      ASSERT_TRUE(got) << r.text << ": " << got.error().chain();
      EXPECT_EQ(got->public_key(), key.public_key());
    } else {
      ASSERT_FALSE(got) << r.text;
      EXPECT_EQ(got.error().message(), r.error) << r.text;
    }
  }
}

TEST(PublisherKey, SaveNeverReplacesAnExistingFile) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("zub_key_test_" + std::to_string(rd()));
  auto path = dir / "keys" / "publisher.key";
  auto key = fixed_key(3);
  // Neither dir nor its keys folder exists yet, so this also makes the folders.
  ASSERT_TRUE(save_publisher_key(key, path));
  // Owner only, and no temporary file left beside it.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()), 1);
  std::ifstream before_in(path, std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(before_in)), std::istreambuf_iterator<char>());
  auto loaded = load_publisher_key_file(path);
  ASSERT_TRUE(loaded) << loaded.error().chain();
  EXPECT_EQ(loaded->public_key(), key.public_key());

  // A different key, so that an overwrite would show in the reloaded public key as well as in the
  // raw bytes.
  auto again = save_publisher_key(fixed_key(4), path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "creating " + path.string());
  EXPECT_EQ(load_publisher_key_file(path)->public_key(), key.public_key());
  std::ifstream after_in(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after_in)), std::istreambuf_iterator<char>()), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()), 1);

  // A dangling link in the key's place is not followed either.
  std::filesystem::create_symlink(dir / "elsewhere.key", dir / "link.key");
  EXPECT_FALSE(save_publisher_key(key, dir / "link.key"));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.key"));

  auto missing = load_publisher_key_file(dir / "none.key");
  ASSERT_FALSE(missing);
  // message() is the outer context alone; the cause shows in chain(), as the FIFO case below
  // checks.
  EXPECT_EQ(missing.error().message(), "reading the publisher key " + (dir / "none.key").string());

  std::ofstream(dir / "bad.key", std::ios::binary) << "zub-publisher-key-v1\n\xff\n";
  auto bad = load_publisher_key_file(dir / "bad.key");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "reading the publisher key " + (dir / "bad.key").string());

  // A FIFO in the key's place would wait for a writer for ever; it is no key file.
  ASSERT_EQ(::mkfifo((dir / "pipe.key").c_str(), 0600), 0);
  // The loader has to refuse without waiting on the FIFO, or this test would hang here.
  auto pipe = load_publisher_key_file(dir / "pipe.key");
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().chain(), "reading the publisher key " + (dir / "pipe.key").string() + ": not a regular file");
  std::filesystem::remove_all(dir);
}

TEST(PublisherKey, MissingFoldersAreTheOwnersAloneWhateverTheUmask) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("zub_key_mode_test_" + std::to_string(rd()));
  // Made before the umask changes, so its mode comes from the process's own umask; the last check
  // fails if that is 077.
  std::filesystem::create_directories(dir);
  mode_t old = ::umask(0);  // a umask that would leave new folders open to everyone
  // The umask belongs to the whole process, so it is put back before any assertion can leave the
  // test.
  auto saved = save_publisher_key(fixed_key(5), dir / "a" / "keys" / "publisher.key");
  ::umask(old);
  ASSERT_TRUE(saved) << saved.error().chain();
  for (const char* folder : {"a", "a/keys"})
    EXPECT_EQ(std::filesystem::status(dir / folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << folder;
  // A folder that was there already keeps its mode.
  EXPECT_NE(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::filesystem::remove_all(dir);
}

TEST(PublisherKey, DefaultPathIsInTheSettingsFolder) {
  // Only the path is computed; the folder named here need not exist.
  test_support::ScopedEnv env("APPDATA", "/users/ada/AppData/Roaming");
  EXPECT_EQ(publisher_key_path(), std::filesystem::path("/users/ada/AppData/Roaming/Zub/keys/publisher.key"));
}

}  // namespace
}  // namespace zub::export_security
