// hook.toml and the settings schema: their reading, the two rule sets and the helpers
// that find a Hook's exporter.

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/hook/records.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::hook {
namespace {

// A manifest or schema file is a few kilobytes; the limit only keeps a stray large
// file from being loaded whole.
constexpr std::uint64_t max_hook_file_bytes = 16u << 20;

// One code point of well-formed UTF-8 at s[i], advancing i.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // Needs `i` below s.size(). The lead byte tells how many bytes follow, and each of those adds
  // six bits: for C2 A0, C2 & 1F is 2, and (2 << 6) | 20 gives A0, the no-break space.
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++i;
  for (int k = 0; k < extra && i < s.size(); ++k, ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return c;
}

// These are the code points Unicode classes as white space. The zero-width space U+200B is not
// among them, so a name made of it doesn't count as blank.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Nothing left after white space is trimmed from both ends.
bool is_blank(std::string_view s) {
  // An empty string is blank too, as the loop never runs.
  for (std::size_t i = 0; i < s.size();)
    if (!is_unicode_space(next_code_point(s, i))) return false;
  return true;
}

// An exact comparison: case matters, and no white space is trimmed.
template <std::size_t N>
bool one_of(std::string_view v, const std::array<std::string_view, N>& allowed) {
  for (std::string_view a : allowed)
    if (a == v) return true;
  return false;
}

// The first entry outside `allowed`, if any.
template <std::size_t N>
const std::string* first_outside(const std::vector<std::string>& list, const std::array<std::string_view, N>& allowed) {
  // Points into `list`, so the result is valid only as long as the list. An empty list gives null
  // and therefore passes.
  for (const std::string& e : list)
    if (!one_of(e, allowed)) return &e;
  return nullptr;
}

constexpr std::array<std::string_view, 4> groups = {"desktop", "web", "mobile", "console"};
constexpr std::array<std::string_view, 3> accesses = {"open", "request", "planned"};
// Spelled differently from hook_platforms: an exporter's `builds` takes "mac", while the
// manifest's `platforms` takes "macos".
constexpr std::array<std::string_view, 3> zub_builds = {"mac", "linux", "windows"};
constexpr std::array<std::string_view, 3> hook_platforms = {"windows", "linux", "macos"};
constexpr std::array<std::string_view, 2> hook_architectures = {"x86_64", "aarch64"};
constexpr std::array<std::string_view, 6> permission_ids = {"editor.ui",     "project.read",   "project.write",
                                                            "process.spawn", "network.client", "credentials.platform"};

}  // namespace

std::string_view publishing_mode_label(PublishingMode m) {
  // Indexed by the enumerator's value, so the labels must keep the order of PublishingMode. A
  // value past the end gives an empty label.
  static constexpr std::array<std::string_view, 5> labels = {
      "official API", "official tool", "prepared locally", "you finish it on the platform's site", "not supported"};
  auto i = static_cast<std::size_t>(m);
  return i < labels.size() ? labels[i] : std::string_view();
}

// A permission is either a bare id or a table with details. The reference points into `p`, so it
// must not outlive it.
const std::string& permission_id(const Permission& p) {
  if (const auto* s = std::get_if<std::string>(&p)) return *s;
  return std::get<DetailedPermission>(p).id;
}

// Tests only that the text has the manifest's shape. The rules on its values are in
// check_hook_manifest and validate_hook_manifest, which the caller runs.
Result<HookManifest> parse_hook_manifest(std::string_view text) {
  return resource::read_toml_record<HookManifest>(text);
}

Result<HookManifest> load_hook_manifest(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "hook.toml";
  auto bytes = resource::read_regular_file(path, max_hook_file_bytes);
  if (!bytes) return fail(fmt::format("reading {}: {}", path.string(), bytes.error().chain()));
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Tested before parsing, since next_code_point later assumes well-formed text when it looks at
  // the manifest's strings.
  if (!is_valid_utf8(text)) return fail(fmt::format("reading {}: stream did not contain valid UTF-8", path.string()));
  auto m = parse_hook_manifest(text);
  if (!m) return fail(fmt::format("hook.toml: {}", m.error().chain()));
  return m;
}

// The smaller rule set, which validate_hook_manifest runs first and then extends. It stops at the
// first broken rule, so only one problem is reported at a time.
Result<void> check_hook_manifest(const HookManifest& m) {
  bool id_ok = !m.id.empty();
  for (char c : m.id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) id_ok = false;
  if (!id_ok) return fail("Hook id must contain lowercase letters, digits, '-' or '_'");
  if (is_blank(m.name)) return fail("Hook name is required");
  if (!one_of(m.group, groups)) return fail(fmt::format("unknown Hook group `{}`", m.group));
  if (!one_of(m.access, accesses)) return fail(fmt::format("unknown Hook access `{}`", m.access));
  // A Hook without an export part is accepted; these rules apply only when there is one.
  if (m.export_) {
    if (!is_safe_relative_path(m.export_->command))
      return fail("a Hook's export command must be a program inside its folder");
    // A higher number means the exporter speaks a protocol that this build doesn't know.
    if (m.export_->protocol > 1) return fail(fmt::format("Hook protocol {} needs a newer Zub", m.export_->protocol));
    if (const std::string* b = first_outside(m.export_->builds, zub_builds))
      return fail(fmt::format("unknown Zub build `{}`", *b));
  }
  if (m.config_schema && !is_safe_relative_path(*m.config_schema))
    return fail("config_schema must be a file inside the Hook");
  return {};
}

// The full rule set: on top of the basic one it demands the schema number, the version, the
// platforms and known permissions.
Result<void> validate_hook_manifest(const HookManifest& m) {
  ZUB_TRY(check_hook_manifest(m));
  if (m.schema != 1) return fail(fmt::format("unsupported Hook manifest schema {}", m.schema));
  if (is_blank(m.version) || is_blank(m.zub)) return fail("Hook version and Zub compatibility are required");
  if (m.platforms.empty()) return fail("Hook must declare at least one platform");
  if (const std::string* p = first_outside(m.platforms, hook_platforms))
    return fail(fmt::format("unknown Hook platform `{}`", *p));
  // Unlike `platforms`, the list of architectures may be empty.
  if (const std::string* a = first_outside(m.architectures, hook_architectures))
    return fail(fmt::format("unknown Hook architecture `{}`", *a));
  for (const Permission& p : m.permissions)
    if (!one_of(permission_id(p), permission_ids))
      return fail(fmt::format("unknown Hook permission `{}`", permission_id(p)));
  if (m.export_) {
    // Running an exporter means starting a process, so the manifest has to say so. Both forms of a
    // permission count, because permission_id reads either.
    bool spawn = false;
    for (const Permission& p : m.permissions) spawn = spawn || permission_id(p) == "process.spawn";
    if (!spawn) return fail("a Hook with an exporter must declare the process.spawn permission");
  }
  return {};
}

// The Windows rules ('\' and ':') hold on every system, so a Hook behaves alike everywhere.
bool is_safe_relative_path(std::string_view path) {
  // Judges the text alone and never looks at the disk, so the path needn't exist.
  if (path.empty() || path.front() == '/') return false;
  if (path.find_first_of("\\:") != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // An empty piece comes from a doubled or trailing slash, so "a//b" and "a/" are refused, while
    // "bin/tool" passes.
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Names the system and processor this program was built for, for example "linux-x86_64". Systems
// other than Windows and Apple's count as linux.
std::string_view host_target() {
#if defined(_WIN32)
  constexpr std::string_view system = "windows";
#elif defined(__APPLE__)
  constexpr std::string_view system = "macos";
#else
  constexpr std::string_view system = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  constexpr std::string_view arch = "aarch64";
#else
  constexpr std::string_view arch = "unknown";
#endif
  // Static, because the function returns a view: a local string would be gone by the time the
  // caller reads it.
  static const std::string target = fmt::format("{}-{}", system, arch);
  return target;
}

// With target "windows-x86_64", "bin/{target}/tool" becomes "bin/windows-x86_64/tool.exe". A
// command without the placeholder is returned as it is, with no ".exe" added even on Windows.
std::string expand_target_placeholder(std::string_view command, std::string_view target) {
  constexpr std::string_view placeholder = "{target}";
  if (command.find(placeholder) == std::string_view::npos) return std::string(command);
  std::string out;
  std::size_t start = 0;
  // Each search resumes behind the last placeholder in `command`, so several are replaced and the
  // inserted target is never searched.
  for (std::size_t at; (at = command.find(placeholder, start)) != std::string_view::npos;
       start = at + placeholder.size()) {
    out.append(command.substr(start, at - start));
    out.append(target);
  }
  out.append(command.substr(start));
  if (target.starts_with("windows") && !out.ends_with(".exe")) out += ".exe";
  return out;
}

Result<std::vector<Section>> parse_config_schema(std::string_view text) {
  auto schema = resource::read_toml_record<ConfigSchema>(text);
  if (!schema) return fail(fmt::format("config schema: {}", schema.error().chain()));
  for (const Section& s : schema->section) {
    bool ids = !s.id.empty();
    // Ids are joined as "section.field" to find a setting, so neither half may be empty. A section
    // without fields is allowed.
    for (const Field& f : s.field) ids = ids && !f.id.empty();
    if (!ids) return fail("config schema: every section and field needs an id");
  }
  return std::move(schema->section);
}

std::string check_status_label(CheckStatus status, std::string_view platform) {
  switch (status) {
    case CheckStatus::Ready: return "Ready";
    case CheckStatus::NeedsAttention: return "Needs attention";
    case CheckStatus::Missing: return "Missing";
    case CheckStatus::RequiresPlatform: return fmt::format("Requires {}", platform);
    case CheckStatus::NotApplicable: return "Not applicable";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so a
  // compiler can warn when a new status lacks a label.
  return {};
}

// Null clears `out`, so a value it held before doesn't survive. Any other input must be an
// unsigned number that fits 64 bits.
Result<void> OptionalUsize::read(json::Reader& r, std::optional<std::uint64_t>& out) {
  if (r.peek() == json::Peek::Null) {
    ZUB_TRY(r.read_null());
    out.reset();
    return {};
  }
  auto v = r.read_unsigned(std::numeric_limits<std::uint64_t>::max(), expected);
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

// Writes null for an empty value, which read() turns back into an empty one.
void OptionalUsize::write(json::Writer& w, const std::optional<std::uint64_t>& v) {
  if (v) w.u64(*v);
  else w.null();
}

}  // namespace zub::hook
