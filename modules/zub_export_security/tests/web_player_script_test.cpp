/*
 * Checks the web player script in both of its forms: as stored, with a placeholder line, and as
 * exported, with that line replaced by the publisher's public key. The first tests compare text,
 * including that nothing but the one line changes. The later ones write scripts into a folder made
 * for each test and run node on them, once to check the syntax and once to drive the
 * command-buffer reader with hand-built buffers. Node must be installed for those to pass.
 */
#include "zub/export_security/web_player_script.hpp"

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "zub/platform/process.hpp"

namespace zub::export_security {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the comparison is byte for byte. A file that can't be opened gives an empty
// string, which then fails the comparison.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The bytes start 200, 237, 18 as the sum wraps at 256. The factor is odd, so the 32 values all
// differ and a swapped pair would be noticed.
PublicKey sample_key() {
  PublicKey k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 37 + 200);
  return k;
}

class WebPlayerScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's files.
    dir = fs::temp_directory_path() /
          ("zub_web_script_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path write(const std::string& name, std::string_view text) {
    fs::path p = dir / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // node opens it.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // Runs node; its standard output, or the failure as text.
  std::string node(std::vector<std::string> args) {
    // The deadline keeps a hanging script from blocking the test run. A missing node comes back as
    // text that matches no expected output, so the test fails and shows the reason.
    auto r = platform::run(platform::Command{.program = "node", .args = std::move(args),
                                             .out = platform::Stdio::pipe, .err = platform::Stdio::pipe},
                           {.deadline = std::chrono::seconds(60)});
    if (!r) return "cannot run node: " + r.error().chain();
    if (r->status != 0) return "node failed: " + r->err;
    return r->out;
  }

  fs::path dir;
};

TEST_F(WebPlayerScriptTest, StoredScriptIsTheSourceFileWithOnePlaceholder) {
  std::string_view stored = stored_web_player_script();
  EXPECT_EQ(stored, read_file(ZUB_WEB_SCRIPT));
  EXPECT_EQ(count(stored, trust_placeholder), 1u);
  // The newlines on both sides matter: the export replaces the whole line, and the pattern in the
  // next test expects it to stand alone.
  EXPECT_EQ(count(stored, "\nconst ZUB_TRUST = null;\n"), 1u);  // a line of its own
}

TEST_F(WebPlayerScriptTest, OnlySignedExportsWithAKeyGetATrustLine) {
  const PublicKey key = sample_key();
  // A trust line takes both a Signed level and a key. Either one alone still succeeds and yields
  // the stored script unchanged.
  struct Row {
    const char* name;
    ProtectionLevel level;
    std::optional<PublicKey> key;
    bool filled;
  } rows[] = {
      {"standard without a key", ProtectionLevel::Standard, std::nullopt, false},
      {"standard with a key", ProtectionLevel::Standard, key, false},
      {"signed without a key", ProtectionLevel::Signed, std::nullopt, false},
      {"signed with a key", ProtectionLevel::Signed, key, true},
  };
  for (const auto& r : rows) {
    auto script = web_export_script(r.level, r.key);
    ASSERT_TRUE(script) << r.name;
    if (!r.filled) {
      EXPECT_EQ(*script, stored_web_player_script()) << r.name;
      continue;
    }
    EXPECT_EQ(count(*script, trust_placeholder), 0u) << r.name;
    std::smatch m;
    // 31 numbers with a comma after them and one without make exactly 32, one for each key byte.
    std::regex line(R"(\nconst ZUB_TRUST = \{ mode: "signed", publisher: \[((?:\d{1,3},){31}\d{1,3})\] \};\n)");
    ASSERT_TRUE(std::regex_search(*script, m, line)) << r.name;
    std::istringstream numbers(m[1].str());
    std::string n;
    std::size_t i = 0;
    while (std::getline(numbers, n, ',')) {
      // Stops before key is read past its end.
      ASSERT_LT(i, key.size());
      EXPECT_EQ(std::stoi(n), key[i++]);
    }
    EXPECT_EQ(i, 32u);
    // Everything else is the stored script.
    std::string back = *script;
    // The match includes the newline on each side. Starting one later and taking two fewer
    // characters swaps the line itself and keeps both newlines.
    back.replace(static_cast<std::size_t>(m.position(0)) + 1, static_cast<std::size_t>(m.length(0)) - 2,
                 trust_placeholder);
    EXPECT_EQ(back, stored_web_player_script());
  }
}

TEST_F(WebPlayerScriptTest, TrustLineText) {
  PublicKey zeros{};
  zeros[31] = 255;
  // Pins the exact text: decimal, no spaces between numbers, first byte first. The single 255 at
  // the end would reveal a reversed order.
  EXPECT_EQ(trust_line(ProtectionLevel::Signed, zeros),
            "const ZUB_TRUST = { mode: \"signed\", publisher: [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
            "0,0,0,0,255] };");
}

TEST_F(WebPlayerScriptTest, BothFormsPassNodeCheck) {
  auto signed_script = web_export_script(ProtectionLevel::Signed, sample_key());
  ASSERT_TRUE(signed_script);
  // With --check node parses the script without running it and prints nothing on success, so
  // browser objects aren't needed here.
  EXPECT_EQ(node({"--check", write("stored.js", stored_web_player_script()).string()}), "");
  EXPECT_EQ(node({"--check", write("signed.js", *signed_script).string()}), "");
}

// The command-buffer reader, run outside a browser.
TEST_F(WebPlayerScriptTest, CommandBufferReader) {
  fs::path script = write("zub.js", stored_web_player_script());
  // The driver loads the script with require and turns each word into 4 little-endian bytes: plain
  // numbers as unsigned integers, { f: x } as floats. Its sink logs each call, so the output shows
  // what was delivered before an error. The wide texture needs 1073741819 * 4 = 4294967276 bytes;
  // added to the 20 already read that is 2^32, which would wrap to 0 in 32-bit arithmetic and pass
  // a bounds check.
  std::string driver = R"JS(
const z = require(process.argv[2]);
function buffer(words) {
  const out = new DataView(new ArrayBuffer(words.length * 4));
  words.forEach((w, i) => (typeof w === "object" ? out.setFloat32(i * 4, w.f, true) : out.setUint32(i * 4, w, true)));
  return out.buffer;
}
function run(name, words) {
  const events = [];
  const sink = {
    geometry: (id, layout, v, ix, n) => events.push(`geometry ${id} ${layout} ${v.byteLength} ${ix.byteLength} ${n}`),
    freeGeometry: (id) => events.push(`free ${id}`),
    texture: (id, w, h, levels) => events.push(`texture ${id} ${w}x${h} ${levels.map((l) => l.data.byteLength).join("/")}`),
  };
  try {
    const f = z.readCommands(buffer(words), 0, words.length * 4, sink);
    events.push(`draws ${f.draws.map((d) => `${d.pipeline}:${d.geometry}:${d.indexCount}:${d.uniforms.byteLength}`).join(",")}`);
    events.push(`clear ${f.clear.join(",")} uniforms ${f.uniforms ? f.uniforms.byteLength : 0} post ${f.post ? f.post.passes.map((p) => p.name).join(",") : "none"}`);
  } catch (e) {
    events.push(`error ${e.message}`);
  }
  console.log(`${name}: ${events.join("; ")}`);
}
const zeros = (n) => new Array(n).fill(0);
run("code 4", [4]);
run("code 9 after END-less geometry", [2, 7, 9]);
run("truncated", [1, 1, 0, 3]);
run("texture wider than 32-bit sizes", [3, 2, 1073741819, 1, 1, ...zeros(8)]);
run("post name longer than 32-bit sizes", [8, 0, 0, 1, 4294967294, ...zeros(8)]);
run("frame", [
  1, 1, 0, 3, 3, ...zeros(24), 0, 1, 2,
  3, 2, 2, 2, 2, ...zeros(4), ...zeros(1),
  5, { f: 0.5 }, { f: 0.25 }, { f: 0 }, { f: 1 }, ...zeros(160),
  6, 0, 1, 0, 0xffffffff, 2, ...zeros(32),
  8, 8, 0, 0, 1, 2, 1, 4, 0x6d_6f_6f_62, 1, 0, 2, ...zeros(64),
  7,
  4]);
)JS";
  fs::path js = write("driver.js", driver);
  // Error positions are byte offsets: code 9 is the third word, so 8. "free 7" comes before its
  // error because records reach the sink as they are read. In "frame", 24 zero words are the 96
  // vertex bytes, 3 indices the 12, and the index count 0xffffffff must stay unsigned. The final
  // 4, refused when it stands alone in the first run, causes no error after the 7.
  EXPECT_EQ(node({js.string(), script.string()}),
            "code 4: error unknown Zub command 4 at 0\n"
            "code 9 after END-less geometry: free 7; error unknown Zub command 9 at 8\n"
            "truncated: error Zub command buffer ends inside a record at 16\n"
            "texture wider than 32-bit sizes: error Zub command buffer ends inside a record at 20\n"
            "post name longer than 32-bit sizes: error Zub command buffer ends inside a record at 20\n"
            "frame: geometry 1 0 96 12 3; texture 2 2x2 16/4; draws 0:1:4294967295:128; "
            "clear 0.5,0.25,0,1 uniforms 640 post boom\n");
}

}  // namespace
}  // namespace zub::export_security
