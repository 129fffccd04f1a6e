/*
 * Turns the text of a project file into a ProjectConfig and back. Both directions follow the same
 * Record descriptions, which tie each TOML key to a struct member, so the keys read and the keys
 * written stay in step. Reading goes through read_toml_record, with codecs here for two values
 * that are not plain records. Writing goes through Writer, which collects one text block per table
 * for format_project_config to join. read_project_config puts file access and a UTF-8 test in
 * front of the parser.
 */
#include "zub/resource/project_config.hpp"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <variant>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "files.hpp"
#include "text.hpp"
#include "zub/resource/toml_record.hpp"
#include "zub/resource/toml_text.hpp"

// ---- The records, declared once: the shared TOML reader and the writer below both
// walk these descriptions. Every key may be left out; unknown keys are ignored.

namespace zub::json {
using resource::DisplaySection, resource::EngineRequirement, resource::McpSection, resource::PhysicsSection,
    resource::ProjectConfig, resource::ProjectRequirement, resource::ProjectRequirements, resource::ProjectSection,
    resource::QuibSection;

// Each use specialises Record for one type, with its name, the rule that unknown keys are skipped,
// and a tuple pairing keys with members. A member that is not listed is neither read nor written.
#define ZUB_RECORD(Type, ...)                                                 \
  template <>                                                                 \
  struct Record<Type> {                                                       \
    static constexpr std::string_view name = #Type;                           \
    static constexpr Unknown unknown = Unknown::Skip;                         \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__);              \
  };

// The order of the fields here is the order in which the writer puts out keys and tables.
ZUB_RECORD(ProjectSection, field("title", &ProjectSection::title), field("version", &ProjectSection::version),
           field("main_scene", &ProjectSection::main_scene))
ZUB_RECORD(DisplaySection, field("width", &DisplaySection::width), field("height", &DisplaySection::height),
           field("vsync", &DisplaySection::vsync), field("fullscreen", &DisplaySection::fullscreen))
ZUB_RECORD(PhysicsSection, field("enabled", &PhysicsSection::enabled), field("gravity", &PhysicsSection::gravity),
           field("rate", &PhysicsSection::rate))
ZUB_RECORD(QuibSection, field("enabled", &QuibSection::enabled), field("friendly", &QuibSection::friendly))
ZUB_RECORD(McpSection, field("enabled", &McpSection::enabled), field("auto_start", &McpSection::auto_start))
ZUB_RECORD(EngineRequirement, field("version", &EngineRequirement::version))
ZUB_RECORD(ProjectRequirement, field("id", &ProjectRequirement::id), field("version", &ProjectRequirement::version),
           field("required", &ProjectRequirement::required), field("phase", &ProjectRequirement::phase))
ZUB_RECORD(ProjectRequirements, field("engine", &ProjectRequirements::engine),
           field("modules", &ProjectRequirements::modules), field("torvels", &ProjectRequirements::torvels),
           field("hooks", &ProjectRequirements::hooks))
ZUB_RECORD(ProjectConfig, field("project", &ProjectConfig::project), field("display", &ProjectConfig::display),
           field("physics", &ProjectConfig::physics), field("quib", &ProjectConfig::quib),
           field("mcp", &ProjectConfig::mcp), field("requirements", &ProjectConfig::requirements))
#undef ZUB_RECORD

}  // namespace zub::json

namespace zub::resource {

// The two values of zub.project that are not plain records.
template <>
struct TomlCodec<Vec3> {
  // Elements past the third are ignored. `out` is filled one element at a time, so when one fails
  // the earlier ones are already stored.
  static TomlRead read(const toml::node& n, Vec3& out) {
    auto* a = n.as_array();
    if (!a) return toml_invalid_type(n, "an array of three numbers");
    if (a->size() < 3) return toml_fail(fmt::format("invalid length {}, expected an array of three numbers", a->size()), &n);
    float* parts[3] = {&out.x, &out.y, &out.z};
    for (int k = 0; k < 3; ++k)
      if (auto ok = TomlCodec<float>::read(*a->get(k), *parts[k]); !ok) return ok;
    return {};
  }
};

// A phase is its spelling, or a table with the spelling as its one key over an empty value.
template <>
struct TomlCodec<RequirementPhase> {
  // The index is cast straight to the enum, so requirement_phase_names must list the spellings in
  // the order of the enumerators' values, starting at zero.
  static TomlRead read(const toml::node& n, RequirementPhase& out) {
    auto index = toml_read_enum_index(n, requirement_phase_names.data(), requirement_phase_names.size());
    if (!index) return std::unexpected(std::move(index.error()));
    out = static_cast<RequirementPhase>(*index);
    return {};
  }
};

namespace {

// ---- Writing

// The shortest decimal that reads back to the same f32, never in exponent form.
std::string toml_float(float f) {
  // TOML spells these values as words. The sign of a nan is dropped.
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  char buf[64];
  // Given no precision, to_chars picks the fewest digits that read back the same, so 0.1f gives
  // 0.1. Fixed form writes out every zero, yet even the smallest f32 values fit in the 64
  // characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  std::string s(buf, ec == std::errc() ? end : buf);
  // A TOML number without a point is an integer, so 9 is written as 9.0 to remain a float.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

template <class T>
concept IsRecord = json::IsRecord<T>;

// Walks a record and adds a parent's block before those of its children. The deferred calls hold
// references into the record, so it must stay alive and unchanged until table() returns.
struct Writer {
  std::vector<std::string> blocks;  // one per table, joined by an empty line

  template <class S>
  void table(const S& record, const std::string& path, bool array_entry) {
    // Plain keys gather in `lines` while sub-tables wait in `subs`, because in TOML a key written
    // after a header belongs to that header's table.
    std::string lines;
    std::vector<std::function<void()>> subs;
    std::apply([&](const auto&... f) { (field(record.*(f.member), path, f.key, lines, subs), ...); },
               json::Record<S>::fields);
    // An array entry needs its header even without keys, since the header is what creates the
    // entry. An ordinary table with only sub-tables is left out, as their headers imply it, while
    // one with neither keys nor sub-tables gets a bare header. The root has an empty path and no
    // block, so a plain value placed directly in it would not be written.
    if (array_entry) blocks.push_back(fmt::format("[[{}]]\n{}", path, lines));
    else if (!path.empty() && (!lines.empty() || subs.empty())) blocks.push_back(fmt::format("[{}]\n{}", path, lines));
    for (auto& sub : subs) sub();
  }

  // The member's type picks the text form at compile time. A type without a branch here writes
  // nothing, so a new kind of member needs its own branch.
  template <class T>
  void field(const T& v, const std::string& path, std::string_view key, std::string& lines,
             std::vector<std::function<void()>>& subs) {
    // Key `torvels` under `requirements` gives `requirements.torvels`. The lambdas copy this
    // string because it is gone by the time they run.
    std::string sub_path = path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
    if constexpr (IsRecord<T>) {
      subs.push_back([this, &v, sub_path] { table(v, sub_path, false); });
    } else if constexpr (std::is_same_v<T, std::vector<ProjectRequirement>>) {
      // With no entries there would be no header to show the array, so an empty one is written as
      // a plain key.
      if (v.empty()) lines += fmt::format("{} = []\n", key);
      for (const auto& e : v) subs.push_back([this, &e, sub_path] { table(e, sub_path, true); });
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      // TOML has no null, so an unset value is expressed by leaving its key out.
      if (v) lines += fmt::format("{} = {}\n", key, toml_string(*v));
    } else if constexpr (std::is_same_v<T, std::string>) {
      lines += fmt::format("{} = {}\n", key, toml_string(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      lines += fmt::format("{} = {}\n", key, v ? "true" : "false");
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      lines += fmt::format("{} = {}\n", key, v);
    } else if constexpr (std::is_same_v<T, Vec3>) {
      lines += fmt::format("{} = [\n    {},\n    {},\n    {},\n]\n", key, toml_float(v.x), toml_float(v.y),
                           toml_float(v.z));
    } else if constexpr (std::is_same_v<T, RequirementPhase>) {
      lines += fmt::format("{} = {}\n", key, toml_string(phase_name(v)));
    }
  }
};

}  // namespace

Result<ProjectConfig> parse_project_config(std::string_view text) { return read_toml_record<ProjectConfig>(text); }

Result<ProjectConfig> read_project_config(const std::filesystem::path& path) {
  std::string shown = detail::path_text(path);
  auto bytes = detail::read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context("reading " + shown));
  std::string_view text = detail::as_chars(*bytes);
  // Tested before parsing, so bad encoding is reported from its byte offset as a reading failure
  // and not as a TOML syntax error.
  if (auto bad = detail::utf8_error_offset(text))
    return std::unexpected(Error(detail::utf8_error_text(*bad)).context("reading " + shown));
  return parse_project_config(text).context("parsing " + shown);
}

// The text is built from the values alone, so comments and unknown keys of a file read earlier do
// not appear in it.
std::string format_project_config(const ProjectConfig& config) {
  Writer w;
  w.table(config, "", false);
  std::string out;
  for (std::size_t i = 0; i < w.blocks.size(); ++i) {
    // Each block already ends in a newline, so one more makes the empty line between tables.
    if (i) out += '\n';
    out += w.blocks[i];
  }
  return out;
}

}  // namespace zub::resource
