#pragma once
// Signed Torvel packages with a manifest of the test's own: the files packed with it as
// torvel.toml (through the test support's tar writer) and the release the registry
// would publish, signed with a test key.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "package_writer.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/package.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel::testing {

using test::TarItem;
using test::TestKey;

// A torvel.toml of the publisher before the id's dot, for Linux, with `extra` lines in
// the torvel table and `deps` in [dependencies].
inline std::string manifest_text(std::string_view id, std::string_view version, std::string_view extra = "",
                                 std::string_view deps = "") {
  return fmt::format(
      "schema = 1\n[torvel]\nid = \"{}\"\nname = \"N {}\"\npublisher = \"{}\"\ndescription = \"d\"\n"
      "version = \"{}\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\n{}\n[dependencies]\n{}\n",
      id, id, id.substr(0, id.find('.')), version, extra, deps);
}

struct SignedPackage {
  ReleaseManifest release;
  std::string bytes;
  std::span<const std::byte> span() const { return test::bytes_of(bytes); }
};

// `toml` as torvel.toml first, then the files; released and signed with `key`.
inline SignedPackage signed_package(const TestKey& key, const std::string& toml, std::vector<TarItem> files = {},
                                    bool named_key = true) {
  files.insert(files.begin(), test::file("torvel.toml", toml));
  SignedPackage out;
  out.bytes = test::write_tar_gz(files);
  auto manifest = read_manifest_text(toml);
  EXPECT_TRUE(manifest) << manifest.error().chain();
  out.release.manifest = *manifest;
  out.release.package.file = "package.zubtorvel";
  out.release.package.size = out.bytes.size();
  out.release.package.sha256 = sha256_hex(out.bytes);
  if (named_key) out.release.package.key_id = key.key_id;
  out.release.package.signature =
      key.sign(torvel_signed_message(manifest->torvel.id, manifest->torvel.version, out.release.package.sha256));
  return out;
}

// A project folder of the test's own and a publisher key to install with.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project = std::filesystem::temp_directory_path() /
              ("zub_torvel_project_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(project);
    std::filesystem::create_directories(project);
  }
  void TearDown() override { std::filesystem::remove_all(project); }

  Result<void> install_package(const SignedPackage& p, std::string_view source = "src") {
    const std::vector<PublisherKey> keys{key.publisher_key()};
    return install_torvel_checked(project, p.release, p.span(), keys, source);
  }

  TestKey key = test::make_test_key("test-key");
  std::filesystem::path project;
};

}  // namespace zub::torvel::testing
