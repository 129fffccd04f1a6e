// The shader Torvel gate over torvels.lock and the installed manifest.
#include <gtest/gtest.h>

#include "shader_fixture.hpp"
#include "zub/engine/shader_torvel.hpp"

namespace zub::engine {
namespace {

// The gate opens when an enabled lock entry and the installed manifest agree on id and version.
// Versions are compared as text: "1.2" and "1.2.0 " with a trailing space both differ from
// "1.2.0", and the number 1 is no version. A disabled entry does not block a later enabled one.
TEST(ShaderTorvelGate, LockAndManifestRows) {
  struct Row {
    const char* lock;      // null: no file
    const char* manifest;  // null: no file
    bool enabled;
  };
  const char* manifest = "[torvel]\nid = \"zub.shader\"\nversion = \"1.2.0\"\n";
  const Row rows[] = {
      {nullptr, manifest, false},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2.0\"\n", manifest, true},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2.0\"\nenabled = \"no\"\n", manifest, true},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2.0\"\nenabled = false\n", manifest, false},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"0.1\"\nenabled = false\n"
       "[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2.0\"\n",
       manifest, true},
      {"[[torvel]]\nid = \"zub.shader\"\n", manifest, false},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = 1\n", manifest, false},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2.0 \"\n", manifest, false},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2\"\n", manifest, false},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2.0\"\n", "[torvel]\nid = \"zub.other\"\nversion = \"1.2.0\"\n",
       false},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2.0\"\n", nullptr, false},
      {"[[torvel]]\nid = \"Zub.Shader\"\nversion = \"1.2.0\"\n", manifest, false},
      {"torvel = \"zub.shader\"\n", manifest, false},
      {"[[torvel\n", manifest, false},
      {"[[torvel]]\nid = \"zub.shader\"\nversion = \"1.2.0\"\n", "torvel = 3\n", false},
  };
  for (const Row& r : rows) {
    // A new project for each row keeps files of one row from reaching the next.
    testing::ShaderProject p;
    // A null pointer leaves the file out, which is a different case from a file with bad content.
    if (r.lock) p.write("torvels.lock", r.lock);
    if (r.manifest) p.write("torvels/zub.shader/torvel.toml", r.manifest);
    EXPECT_EQ(is_torvel_enabled(p.res), r.enabled) << (r.lock ? r.lock : "(no lock)") << " / "
                                                    << (r.manifest ? r.manifest : "(no manifest)");
  }
}

// The look-ups accept a node of any kind, so callers need not check first. Key "n" holds an
// integer: looking inside it gives null and it matches no version.
TEST(ShaderTorvelGate, LookUps) {
  toml::table t = toml::parse("version = \"2.0\"\nn = 3\n[sub]\nversion = \"2.0\"\n");
  EXPECT_NE(table_lookup(&t, "n"), nullptr);
  EXPECT_EQ(table_lookup(&t, "missing"), nullptr);
  EXPECT_EQ(table_lookup(t.get("n"), "x"), nullptr);
  EXPECT_TRUE(manifest_version_matches(&t, "2.0"));
  // A nested table works as well as the root, because the function takes the node that directly
  // holds "version".
  EXPECT_TRUE(manifest_version_matches(t.get("sub"), "2.0"));
  EXPECT_FALSE(manifest_version_matches(&t, "2.0.0"));
  EXPECT_FALSE(manifest_version_matches(t.get("n"), "2.0"));
}

}  // namespace
}  // namespace zub::engine
