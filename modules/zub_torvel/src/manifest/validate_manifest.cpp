// The manifest rules, applied in a fixed order; the first that fails is the answer.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "zub/core/text.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::torvel {
namespace {

// Reads torvel.toml into a Manifest and decides whether it is acceptable. load_manifest reads the
// file and checks its encoding, parse_manifest turns the text into a Manifest, and
// validate_manifest runs the rules over it, calling the ID, path, setting and component checks and
// stopping at the first error. The tables here hold the accepted spellings, compared byte for
// byte. check_engine_requirement is a separate question, asked of a manifest for a given engine
// and platform, and does not rely on validation having run. The two comparisons at the end work on
// JSON values and touch no manifest.
constexpr std::array<std::string_view, 3> channels{"stable", "beta", "alpha"};
constexpr std::array<std::string_view, 6> platform_values{"linux", "macos", "windows", "web", "android", "ios"};
constexpr std::array<std::string_view, 4> architecture_values{"any", "x86_64", "aarch64", "wasm32"};
constexpr std::array<std::string_view, 6> permission_values{"native",         "editor.ui",     "project.read",
                                                            "project.write", "network.client", "network.server"};
// Each name here needs its branch in default_fits; a type without one would have each of its
// defaults refused.
constexpr std::array<std::string_view, 7> field_types{"url", "color", "string", "number", "choice", "integer", "boolean"};
constexpr std::array<std::string_view, 18> builtin_components{
    "id",     "rig",    "name",    "path",    "model",    "light",     "audio",      "parent",     "camera",
    "sprite", "script", "terrain", "diagram", "collider", "transform", "rigid_body", "rig_volume", "post_volume"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& values, std::string_view v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& values) {
  return fmt::format("{}", fmt::join(values, ", "));
}

// Unicode scalar values; an ill-formed byte counts as one.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // A two-byte "é" moves `at` by 2 and n by 1. The loop ends only because decode_utf8 reports a
  // size of at least 1.
  for (std::size_t at = 0; at < text.size(); at += decode_utf8(text, at).size) ++n;
  return n;
}

bool length_ok(std::string_view text, std::size_t limit) {
  // Blank text fails however long it is, but surrounding spaces do count towards the limit: "  ab"
  // is 4 characters.
  return !trim_white_space(text).empty() && char_count(text) <= limit;
}

bool id_part_ok(std::string_view part) {
  // A letter must come first, so "a-1" passes while "1a" and "-a" don't. Testing for empty first
  // keeps part[0] in range.
  if (part.empty() || part[0] < 'a' || part[0] > 'z') return false;
  return std::all_of(part.begin(), part.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool is_hex_color(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// field.default_value must be set, as it is dereferenced at once; config_field_problem tests that
// first.
bool default_fits(const ConfigField& field) {
  const toml::node& d = field.default_value->node();
  const std::string_view t = field.type;
  if (t == "url" || t == "string") return d.is_string();
  if (t == "color") return d.is_string() && is_hex_color(d.as_string()->get());
  // A whole number is a good default here too: 3 and 3.5 both fit "number", while "integer" takes
  // 3 and refuses 3.0.
  if (t == "number") return d.is_integer() || d.is_floating_point();
  if (t == "integer") return d.is_integer();
  if (t == "boolean") return d.is_boolean();
  if (t == "choice")
    return d.is_string() && std::find(field.options.begin(), field.options.end(), d.as_string()->get()) !=
                                field.options.end();
  return false;
}

// `seen` is shared by the calls for one manifest and keeps views of the ids, so the components
// must outlive it.
Result<void> check_component(const ComponentDef& c, std::set<std::string_view>& seen) {
  if (!is_key_name(c.id) || one_of(builtin_components, c.id))
    return fail("component id \"{}\" must be lowercase letters, digits and _, and not a built-in component", c.id);
  if (!seen.insert(c.id).second) return fail("component \"{}\" is declared twice", c.id);
  if (!length_ok(c.name, 40)) return fail("component {}: name must be 1–40 characters", c.id);
  std::set<std::string_view> fields;
  for (const NamedField& f : c.fields) {
    if (auto ok = check_config_field(fmt::format("component {} field {}", c.id, f.key), f.key, f.field); !ok)
      return ok;
    if (!fields.insert(f.key).second) return fail("component {}: field {} is declared twice", c.id, f.key);
  }
  return {};
}

}  // namespace

// The length counts bytes, which equal characters here since only ASCII passes. A leading digit or
// _ is accepted, unlike in the parts of a Torvel ID.
bool is_key_name(std::string_view text) {
  if (text.empty() || text.size() > 40) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

Result<void> check_torvel_id(std::string_view id) {
  // This ID has no dot, and id_part_ok refuses _, so it could not pass the rule below.
  if (id == "zub_sky") return {};
  std::size_t dot = id.find('.');
  // Exactly one dot is wanted: "acme.sky-tools" splits at 4 into "acme" and "sky-tools", and
  // "a.b.c" fails at the second find. The dot is tested before the parts are cut because npos + 1
  // wraps to 0.
  bool ok = id.size() <= 64 && dot != std::string_view::npos && id.find('.', dot + 1) == std::string_view::npos &&
            id_part_ok(id.substr(0, dot)) && id_part_ok(id.substr(dot + 1));
  if (ok) return {};
  return fail("id \"{}\" must be an official zub_* ID or look like publisher.name (lowercase letters, digits and -)",
              id);
}

namespace {

// What is wrong with a setting, if anything; its callers name it.
std::optional<std::string> config_field_problem(std::string_view key, const ConfigField& field) {
  if (!is_key_name(key)) return "keys are lowercase letters, digits and _";
  // The type is settled before the default is looked at, and missing options are reported before a
  // default that could match none of them.
  if (!one_of(field_types, field.type)) return fmt::format("unknown type \"{}\"", field.type);
  if (field.type == "choice" && field.options.empty()) return "a choice needs options";
  if (field.default_value && !default_fits(field)) return "default doesn't match its type";
  return std::nullopt;
}

}  // namespace

Result<void> check_config_field(std::string_view prefix, std::string_view key, const ConfigField& field) {
  if (auto problem = config_field_problem(key, field)) return fail("{}: {}", prefix, *problem);
  return {};
}

// Works on the text alone and looks at no file, so the path need not exist.
Result<void> check_relative_path(std::string_view path) {
  // Absolute by either host's rules: a root, a drive ("C:"), or a network or device prefix.
  bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
               ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  // Backslashes are refused on every host, so that a path doesn't split differently on Windows
  // than elsewhere. path[0] is read only once empty is ruled out.
  if (path.empty() || path.find('\\') != std::string_view::npos || path[0] == '/' || drive ||
      std::filesystem::path(path).is_absolute())
    return fail("must be a relative path with / separators");
  std::size_t start = 0;
  // For "a/b" the pieces are "a" and then "b", where no slash is left and the loop ends. "a//b"
  // and "a/" each give an empty piece and are refused.
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // The colon test catches what the drive test above lets by, such as "C:" and "C:x", which have
    // no slash in third place.
    if (piece.empty() || piece == "." || piece == ".." || piece.find(':') != std::string_view::npos)
      return fail("must not use . or .. or a drive");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    if (part.has_root_name() || part.has_root_directory() || part == "." || part == "..")
      return fail("must not use . or .. or a drive");
  }
  return {};
}

Result<void> validate_manifest(const Manifest& m) {
  const Info& t = m.torvel;
  if (m.schema != 1) return fail("torvel.toml schema {} isn't supported by this Zub (it reads schema {})", m.schema, 1);
  if (auto ok = check_torvel_id(t.id); !ok) return ok;
  // For "acme.sky" the owner is "acme". "zub_sky" has no dot, so substr gets npos and the owner is
  // the whole ID; the exception below also lets "zub" publish it.
  std::size_t dot = t.id.find('.');
  std::string_view owner = std::string_view(t.id).substr(0, dot);
  if (t.publisher != owner && !(t.id == "zub_sky" && t.publisher == "zub"))
    return fail("publisher \"{}\" must match the start of the id \"{}\"", t.publisher, t.id);
  if (!length_ok(t.name, 60)) return fail("name must be 1–60 characters");
  if (!length_ok(t.description, 400)) return fail("description must be 1–400 characters");
  if (auto v = resource::parse_version_text(t.version); !v)
    return std::unexpected(Error(v.error()).context(fmt::format("version \"{}\" is not semantic (e.g. 1.2.0)", t.version)));
  if (auto r = resource::parse_version_req(t.zub); !r)
    return std::unexpected(
        Error(r.error()).context(fmt::format("zub \"{}\" is not a version requirement (e.g. \">=0.0.4\")", t.zub)));
  if (!one_of(channels, t.channel)) return fail("channel must be one of {}", joined(channels));
  if (trim_white_space(t.license).empty()) return fail("license is required (an SPDX id such as MIT)");
  if (t.platforms.empty()) return fail("platforms must list at least one of {}", joined(platform_values));
  for (const std::string& p : t.platforms)
    if (!one_of(platform_values, p)) return fail("unknown platform \"{}\" (use {})", p, joined(platform_values));
  // An empty list passes here and for permissions; only platforms must name something.
  for (const std::string& a : t.architectures)
    if (!one_of(architecture_values, a))
      return fail("unknown architecture \"{}\" (use {})", a, joined(architecture_values));
  for (const std::string& p : t.permissions)
    if (!one_of(permission_values, p)) return fail("unknown permission \"{}\"", p);
  if (!m.entry.native.empty() && std::find(t.permissions.begin(), t.permissions.end(), "native") == t.permissions.end())
    return fail("native entry points need the \"native\" permission");
  for (const auto* link : {&t.documentation, &t.repository, &t.homepage, &t.dashboard})
    if (*link && !link->value().starts_with("https://")) return fail("links must use https:// ({})", **link);
  for (const auto& [id, req] : m.dependencies) {
    if (auto ok = check_torvel_id(id); !ok) return ok;
    if (id == t.id) return fail("a Torvel can't depend on itself");
    if (auto r = resource::parse_version_req(req); !r)
      return std::unexpected(
          Error(r.error()).context(fmt::format("dependency {} = \"{}\" is not a version requirement", id, req)));
  }
  std::vector<std::string_view> paths;
  for (const auto* list : {&m.entry.runtime, &m.entry.server, &m.entry.editor})
    paths.insert(paths.end(), list->begin(), list->end());
  for (const auto& [target, path] : m.entry.native) paths.push_back(path);
  if (t.icon) paths.push_back(*t.icon);
  if (t.release_notes) paths.push_back(*t.release_notes);
  for (std::string_view p : paths)
    if (auto ok = check_relative_path(p); !ok)
      return std::unexpected(std::move(ok.error()).context(fmt::format("entry path \"{}\"", p)));
  for (const auto& [key, field] : m.config)
    // Named only when it fails: a manifest may hold many thousands of settings.
    if (auto problem = config_field_problem(key, field)) return fail("config {}: {}", key, *problem);
  std::set<std::string_view> seen;
  for (const ComponentDef& c : m.component)
    if (auto ok = check_component(c, seen); !ok) return ok;
  return {};
}

// A Manifest that comes back has passed both steps. Syntax errors get the "not valid" context,
// while rule errors are passed on as they are.
Result<Manifest> parse_manifest(std::string_view text) {
  auto m = read_manifest_text(text);
  if (!m) return std::unexpected(std::move(m.error()).context("torvel.toml is not valid"));
  if (auto ok = validate_manifest(*m); !ok) return std::unexpected(std::move(ok.error()));
  return m;
}

// A manifest is a page of text; the limit only keeps a stray huge file out of memory.
constexpr std::uint64_t max_manifest_bytes = 64u << 20;

Result<Manifest> load_manifest(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "torvel.toml";
  const std::string context = fmt::format("reading {}", file.string());
  // Parsed and dropped: its pages go straight back, as the tree's small blocks are freed.
  auto read = resource::read_regular_text_paged(file, max_manifest_bytes);
  if (!read) return std::unexpected(std::move(read.error()).context(context));
  const std::string_view text = read->view();
  if (!is_valid_utf8(text)) return std::unexpected(Error("stream did not contain valid UTF-8").context(context));
  return parse_manifest(text);
}

resource::Version engine_version() { return *resource::parse_version(resource::engine_version_text); }

// Returns the reason the package can't be used, or nothing if it can. The version is tested before
// the platform, and only the first reason is given.
std::optional<std::string> check_engine_requirement(const Manifest& m, const resource::Version& engine,
                                                    std::string_view platform) {
  auto req = resource::parse_version_req(m.torvel.zub);
  // A registry record that never passed validation: an unreadable requirement is a reason too.
  if (!req || !resource::version_matches(*req, engine)) {
    std::string version = fmt::format("{}.{}.{}", engine.major, engine.minor, engine.patch);
    if (!engine.pre.identifiers.empty()) version += "-" + fmt::format("{}", fmt::join(engine.pre.identifiers, "."));
    return fmt::format("needs Zub {} (this is {})", m.torvel.zub, version);
  }
  const auto& p = m.torvel.platforms;
  if (std::find(p.begin(), p.end(), platform) == p.end())
    return fmt::format("doesn't support {} (supports {})", platform, fmt::join(p, ", "));
  return std::nullopt;
}

bool values_equal(const json::Value& a, const json::Value& b) {
  // Ahead of the kind test, so that numbers of different kinds, such as 1 and 1.0, can still be
  // equal.
  if (a.is_number() && b.is_number()) return a.number() == b.number();
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    const json::Array &x = a.as_array(), &y = b.as_array();
    // Order matters in arrays. The sizes are compared first because this form of std::equal reads
    // y as far as x goes.
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), values_equal);
  }
  if (a.is_object()) {
    const json::Object &x = a.as_object(), &y = b.as_object();
    // With equal sizes and unique keys, finding each key of x in y is enough: {a, b} against {a,
    // c} fails at b. Key order has no say.
    if (x.size() != y.size()) return false;
    for (const auto& [k, v] : x) {
      auto it = y.find(k);
      if (it == y.end() || !values_equal(v, it->second)) return false;
    }
    return true;
  }
  return a == b;
}

// The same test as for objects, at the top level of a map, so 1 and 1.0 match here as well.
bool value_maps_equal(const std::map<std::string, json::Value>& a, const std::map<std::string, json::Value>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [k, v] : a) {
    auto it = b.find(k);
    if (it == b.end() || !values_equal(v, it->second)) return false;
  }
  return true;
}

}  // namespace zub::torvel
