// Writing component records: a record read from its fixture is written back byte for
// byte, defaults are left out where the format says so, and written text reads back
// to the same component.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "zub/gamesys/records/records.hpp"

namespace {

using namespace zub;
using namespace zub::gamesys;

// Line ends at the end of the file are stripped because the writer puts none there, whereas an
// editor often does. A file that cannot be opened gives an empty string, which the caller must
// check for.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZUB_TEST_DATA) + "/records/" + name);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A failure comes back as text too, so a comparison with the expected JSON then shows the reason
// in its output.
template <class T>
std::string written(const T& v, json::Layout layout = json::Layout::Pretty) {
  json::Writer w(layout);
  records::write(w, v);
  return w.failed() ? "failed: " + w.error().chain() : w.take();
}

// Reads, checks that nothing follows, and writes in the default pretty layout. Each way of failing
// returns a text that no fixture holds, so the byte comparison in the caller is the only check
// needed.
template <class T>
std::string read_and_write(std::string_view text) {
  json::Reader r(text);
  T out{};
  auto res = records::read(r, out);
  if (res) res = r.finish();
  if (!res) return "read failed: " + res.error().message();
  return written(out);
}

template <class T>
T read_back(const std::string& text) {
  json::Reader r(text);
  T out{};
  auto res = records::read(r, out);
  EXPECT_TRUE(res) << text;
  return out;
}

TEST(RecordsRoundTrip, FixturesAreWrittenBackByteForByte) {
  struct Row {
    const char* file;
    std::string (*round_trip)(std::string_view);
  };
  // Each fixture is tied to its component type through a function pointer. Its text must already
  // be in the writer's own form: the same key order, indentation and number format.
  const Row rows[] = {
      {"transform.json", read_and_write<scene::Transform>},
      {"camera.json", read_and_write<Camera>},
      {"model.json", read_and_write<Model>},
      {"sprite.json", read_and_write<Sprite>},
      {"interface.json", read_and_write<InterfaceAttachment>},
      {"script.json", read_and_write<Script>},
      {"diagram.json", read_and_write<bridge::Diagram>},
      {"light.json", read_and_write<Light>},
      {"shadow_caster.json", read_and_write<shadow::ShadowCaster>},
      {"shadow_settings.json", read_and_write<shadow::ShadowSettings>},
      {"collider.json", read_and_write<physics::Collider>},
      {"rigid_body.json", read_and_write<physics::RigidBody>},
      {"path.json", read_and_write<physics::PathFollow>},
      {"audio.json", read_and_write<audio::AudioSource>},
      {"terrain.json", read_and_write<terrain::Terrain>},
      {"particle_emitter.json", read_and_write<particles::ParticleEmitter>},
      {"fog_emitter.json", read_and_write<fog::FogEmitter>},
      {"rig.json", read_and_write<rig::Rig>},
      {"rig_volume.json", read_and_write<rig::RigVolume>},
      {"post_volume.json", read_and_write<post::PostVolume>},
  };
  for (const Row& row : rows) {
    std::string text = fixture(row.file);
    // Stops at a fixture that is missing or empty, so that it is not mistaken for a broken record.
    ASSERT_FALSE(text.empty()) << row.file;
    EXPECT_EQ(row.round_trip(text), text) << row.file;
  }
}

TEST(RecordsRoundTrip, EmptyValuesAreLeftOutOnlyWhereAllowed) {
  using json::Layout;
  // An empty string is still written here: `texture` stays in the record as "".
  EXPECT_EQ(written(Model{}, Layout::Compact),
            R"({"mesh":"Cube","animation_speed":1.0,"animation_loop":true,"animation_enabled":true,)"
            R"("color":[0.76,0.66,1.0,1.0],"texture":"","unlit":false,"visible":true})");
  // An empty map of values is left out, although the empty path is written.
  EXPECT_EQ(written(Script{}, Layout::Compact), R"({"path":""})");
  EXPECT_EQ(written(rig::Rig{}, Layout::Compact), R"({"enabled":true,"preserve_volume":true})");
  // With one clip the `clips` member appears. Inside the clip the empty `tracks` list is written,
  // so the rule belongs to each field and not to empty lists in general.
  rig::Rig one_clip;
  one_clip.clips.push_back({});
  EXPECT_EQ(written(one_clip, Layout::Compact),
            R"({"enabled":true,"preserve_volume":true,"clips":[{"name":"Idle","length":2.0,"looping":true,"tracks":[]}]})");
  // The absent rest matrix is left out rather than written as null, though the reader accepts null
  // for it.
  EXPECT_EQ(written(rig::RigVolume{}, Layout::Compact),
            R"({"shape":{"shape":"Sphere","radius":0.1},"influence":1.0,"falloff":0.15})");
  // An empty `points` list is written, unlike the empty clip list of a rig.
  EXPECT_EQ(written(physics::PathFollow{}, Layout::Compact),
            R"({"points":[],"speed":3.0,"mode":"Once","playing":true,"face_direction":true,"smooth":true})");
  EXPECT_EQ(written(audio::AudioSource{}, Layout::Compact),
            R"({"clip":"","volume":1.0,"pitch":1.0,"looping":false,"play_on_start":true,"spatial":false,)"
            R"("min_distance":1.0,"max_distance":20.0,"rolloff":"Inverse"})");
  EXPECT_EQ(written(InterfaceAttachment{}, Layout::Compact), R"({"asset":""})");
  physics::Collider box;
  EXPECT_EQ(written(box, Layout::Compact),
            R"({"shape":{"kind":"Box","size":[1.0,1.0,1.0]},"offset":[0.0,0.0,0.0],"trigger":false,)"
            R"("friction":0.6,"restitution":0.1,"layer":0})");
}

// A member that was left out is filled in by the reader's default, so the defaults used by the
// writer and the reader must agree. If they drifted apart, a save and a load would change the
// component without any error.
TEST(RecordsRoundTrip, DefaultsReadBackToThemselves) {
  EXPECT_EQ(read_back<Camera>(written(Camera{})), Camera{});
  EXPECT_EQ(read_back<Model>(written(Model{})), Model{});
  EXPECT_EQ(read_back<Sprite>(written(Sprite{})), Sprite{});
  EXPECT_EQ(read_back<Light>(written(Light{})), Light{});
  EXPECT_EQ(read_back<Script>(written(Script{})), Script{});
  EXPECT_EQ(read_back<terrain::Terrain>(written(terrain::Terrain{})), terrain::Terrain{});
  EXPECT_EQ(read_back<particles::ParticleEmitter>(written(particles::ParticleEmitter{})), particles::ParticleEmitter{});
  EXPECT_EQ(read_back<fog::FogEmitter>(written(fog::FogEmitter{})), fog::FogEmitter{});
  EXPECT_EQ(read_back<rig::Rig>(written(rig::Rig{})), rig::Rig{});
  EXPECT_EQ(read_back<rig::RigVolume>(written(rig::RigVolume{})), rig::RigVolume{});
  EXPECT_EQ(read_back<post::PostVolume>(written(post::PostVolume{})), post::PostVolume{});
  EXPECT_EQ(read_back<shadow::ShadowSettings>(written(shadow::ShadowSettings{})), shadow::ShadowSettings{});
}

// Heights are rounded to three decimals in the text: 1.23456 becomes 1.235, and 2.0004 becomes
// 2.0, which keeps its decimal point.
TEST(RecordsRoundTrip, TerrainHeightsAreWrittenRoundedAndKeptInMemory) {
  terrain::Terrain t;
  t.resolution = 2;
  // Six heights for a 2 by 2 grid: the writer puts out all of them, since fitting the list to the
  // grid happens on reading.
  t.heights = {0.12345f, 1.23456f, 0.0005f, -0.0005f, 2.5f, 2.0004f};
  json::Writer w(json::Layout::Compact);
  records::write(w, t);
  const std::string& text = w.text();
  EXPECT_NE(text.find(R"("heights":[0.123,1.235,0.001,-0.001,2.5,2.0])"), std::string::npos) << text;
  // Rounding must happen on the way out and not in the component, or each save would flatten the
  // terrain being edited.
  EXPECT_EQ(t.heights[0], 0.12345f);
  EXPECT_EQ(t.heights[5], 2.0004f);
}

}  // namespace
