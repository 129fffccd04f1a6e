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
#include "zub/resource/toml_text.hpp"

namespace zub::resource {
namespace {

// ---- The records, declared once: the reader and the writer both walk these tables.

template <class S>
using Member = std::variant<std::string S::*, std::optional<std::string> S::*, std::uint32_t S::*, bool S::*,
                            Vec3 S::*, RequirementPhase S::*, EngineRequirement S::*,
                            std::vector<ProjectRequirement> S::*, ProjectSection S::*, DisplaySection S::*,
                            PhysicsSection S::*, QuibSection S::*, McpSection S::*, ProjectRequirements S::*>;

template <class S>
struct Field {
  std::string_view key;
  Member<S> member;
};

template <class S>
struct Record;

#define ZUB_RECORD(Type, Name, ...)                                     \
  template <>                                                           \
  struct Record<Type> {                                                 \
    static constexpr std::string_view name = Name;                      \
    static inline const Field<Type> fields[] = {__VA_ARGS__};           \
  };

ZUB_RECORD(ProjectSection, "struct ProjectSection", {"title", &ProjectSection::title},
           {"version", &ProjectSection::version}, {"main_scene", &ProjectSection::main_scene})
ZUB_RECORD(DisplaySection, "struct DisplaySection", {"width", &DisplaySection::width},
           {"height", &DisplaySection::height}, {"vsync", &DisplaySection::vsync},
           {"fullscreen", &DisplaySection::fullscreen})
ZUB_RECORD(PhysicsSection, "struct PhysicsSection", {"enabled", &PhysicsSection::enabled},
           {"gravity", &PhysicsSection::gravity}, {"rate", &PhysicsSection::rate})
ZUB_RECORD(QuibSection, "struct QuibSection", {"enabled", &QuibSection::enabled},
           {"friendly", &QuibSection::friendly})
ZUB_RECORD(McpSection, "struct McpSection", {"enabled", &McpSection::enabled},
           {"auto_start", &McpSection::auto_start})
ZUB_RECORD(EngineRequirement, "struct EngineRequirement", {"version", &EngineRequirement::version})
ZUB_RECORD(ProjectRequirement, "struct ProjectRequirement", {"id", &ProjectRequirement::id},
           {"version", &ProjectRequirement::version}, {"required", &ProjectRequirement::required},
           {"phase", &ProjectRequirement::phase})
ZUB_RECORD(ProjectRequirements, "struct ProjectRequirements", {"engine", &ProjectRequirements::engine},
           {"modules", &ProjectRequirements::modules}, {"torvels", &ProjectRequirements::torvels},
           {"hooks", &ProjectRequirements::hooks})
ZUB_RECORD(ProjectConfig, "struct ProjectConfig", {"project", &ProjectConfig::project},
           {"display", &ProjectConfig::display}, {"physics", &ProjectConfig::physics},
           {"quib", &ProjectConfig::quib}, {"mcp", &ProjectConfig::mcp},
           {"requirements", &ProjectConfig::requirements})
#undef ZUB_RECORD

template <class T>
concept IsRecord = requires { Record<T>::fields; };

// ---- Reading

std::string_view kind_name(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "datetime";
    default: return "nothing";
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The refusal as the user sees it: where, the line with a marker, then why.
  Error refuse(const toml::source_region& where, std::string_view reason) const {
    auto line = where.begin.line ? where.begin.line : 1;
    auto column = where.begin.column ? where.begin.column : 1;
    std::size_t width = 1;
    if (where.end.line == where.begin.line && where.end.column > where.begin.column)
      width = where.end.column - where.begin.column;
    std::string number = fmt::format("{}", line);
    std::string pad(number.size(), ' ');
    return Error(fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}{}\n{}", line, column, pad,
                             number, line_text(line), pad, std::string(column - 1, ' '), std::string(width, '^'),
                             reason));
  }

  Error wrong_kind(const toml::node& n, std::string_view expected) const {
    return refuse(n.source(), fmt::format("invalid type: found {}, expected {}", kind_name(n), expected));
  }

  template <class T>
  Result<void> read(const toml::node& n, T& out) const {
    if constexpr (IsRecord<T>) {
      return read_record(n, out);
    } else if constexpr (std::is_same_v<T, std::string>) {
      auto* v = n.as_string();
      if (!v) return std::unexpected(wrong_kind(n, "a string"));
      out = v->get();
      return {};
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      std::string s;
      if (auto r = read(n, s); !r) return r;
      out = std::move(s);
      return {};
    } else if constexpr (std::is_same_v<T, bool>) {
      auto* v = n.as_boolean();
      if (!v) return std::unexpected(wrong_kind(n, "a boolean"));
      out = v->get();
      return {};
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      auto* v = n.as_integer();
      if (!v) return std::unexpected(wrong_kind(n, "u32"));
      std::int64_t i = v->get();
      if (i < 0 || i > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(refuse(n.source(), fmt::format("invalid value: integer `{}`, expected u32", i)));
      out = static_cast<std::uint32_t>(i);
      return {};
    } else if constexpr (std::is_same_v<T, Vec3>) {
      auto* a = n.as_array();
      if (!a) return std::unexpected(wrong_kind(n, "an array of three numbers"));
      if (a->size() < 3)
        return std::unexpected(
            refuse(n.source(), fmt::format("invalid length {}, expected an array of three numbers", a->size())));
      float* parts[3] = {&out.x, &out.y, &out.z};
      for (int k = 0; k < 3; ++k) {
        const toml::node& e = *a->get(k);
        if (auto* i = e.as_integer()) *parts[k] = static_cast<float>(i->get());
        else if (auto* f = e.as_floating_point()) *parts[k] = static_cast<float>(f->get());
        else return std::unexpected(wrong_kind(e, "f32"));
      }
      return {};
    } else if constexpr (std::is_same_v<T, RequirementPhase>) {
      return read_phase(n, out);
    } else if constexpr (std::is_same_v<T, std::vector<ProjectRequirement>>) {
      auto* a = n.as_array();
      if (!a) return std::unexpected(wrong_kind(n, "a sequence"));
      std::vector<ProjectRequirement> list;
      for (const toml::node& e : *a) {
        ProjectRequirement item;
        if (auto r = read(e, item); !r) return r;
        list.push_back(std::move(item));
      }
      out = std::move(list);
      return {};
    }
  }

 private:
  // A record is a table of its keys, or an array of its values in field order.
  template <class S>
  Result<void> read_record(const toml::node& n, S& out) const {
    S record{};
    const auto& fields = Record<S>::fields;
    if (auto* t = n.as_table()) {
      for (const auto& f : fields) {
        const toml::node* v = t->get(f.key);
        if (!v) continue;
        auto r = std::visit([&](auto member) { return read(*v, record.*member); }, f.member);
        if (!r) return r;
      }
    } else if (auto* a = n.as_array()) {
      std::size_t count = std::min(a->size(), std::size(fields));
      for (std::size_t i = 0; i < count; ++i) {
        const toml::node& v = *a->get(i);
        auto r = std::visit([&](auto member) { return read(v, record.*member); }, fields[i].member);
        if (!r) return r;
      }
    } else {
      return std::unexpected(wrong_kind(n, Record<S>::name));
    }
    out = std::move(record);
    return {};
  }

  // A phase is its spelling, or a table with the spelling as its one key over an empty value.
  Result<void> read_phase(const toml::node& n, RequirementPhase& out) const {
    auto by_name = [&](std::string_view name, const toml::source_region& where) -> Result<void> {
      for (std::size_t i = 0; i < requirement_phase_names.size(); ++i) {
        if (requirement_phase_names[i] == name) {
          out = static_cast<RequirementPhase>(i);
          return {};
        }
      }
      std::string expected = "one of ";
      for (std::size_t i = 0; i < requirement_phase_names.size(); ++i)
        expected += fmt::format("{}`{}`", i ? ", " : "", requirement_phase_names[i]);
      return std::unexpected(refuse(where, fmt::format("unknown variant `{}`, expected {}", name, expected)));
    };
    if (auto* s = n.as_string()) return by_name(s->get(), n.source());
    auto* t = n.as_table();
    if (!t) return std::unexpected(refuse(n.source(), "wanted string or table"));
    if (t->empty()) return std::unexpected(refuse(n.source(), "wanted exactly 1 element, found 0 elements"));
    if (t->size() > 1) return std::unexpected(refuse(n.source(), "wanted exactly 1 element, more than 1 element"));
    auto first = t->begin();  // the entry refers into the iterator, so keep it alive
    const auto& [key, value] = *first;
    if (auto r = by_name(key.str(), key.source()); !r) return r;
    if (auto* vt = value.as_table()) {
      if (!vt->empty()) return std::unexpected(refuse(value.source(), "expected empty table"));
    } else if (auto* va = value.as_array()) {
      if (!va->empty()) return std::unexpected(refuse(value.source(), "expected empty array"));
    } else {
      return std::unexpected(refuse(value.source(), fmt::format("expected table, found {}", kind_name(value))));
    }
    return {};
  }

  std::string_view line_text(std::size_t line) const {
    std::size_t start = 0;
    for (std::size_t l = 1; l < line; ++l) {
      std::size_t nl = text_.find('\n', start);
      if (nl == std::string_view::npos) return {};
      start = nl + 1;
    }
    std::size_t end = text_.find('\n', start);
    std::string_view s = text_.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (s.ends_with('\r')) s.remove_suffix(1);
    return s;
  }

  std::string_view text_;
};

// ---- Writing

// The shortest decimal that reads back to the same f32, never in exponent form.
std::string toml_float(float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

struct Writer {
  std::vector<std::string> blocks;  // one per table, joined by an empty line

  template <class S>
  void table(const S& record, const std::string& path, bool array_entry) {
    std::string lines;
    std::vector<std::function<void()>> subs;
    for (const auto& f : Record<S>::fields) {
      std::visit([&](auto member) { field(record.*member, path, f.key, lines, subs); }, f.member);
    }
    if (array_entry) blocks.push_back(fmt::format("[[{}]]\n{}", path, lines));
    else if (!path.empty() && (!lines.empty() || subs.empty())) blocks.push_back(fmt::format("[{}]\n{}", path, lines));
    for (auto& sub : subs) sub();
  }

  template <class T>
  void field(const T& v, const std::string& path, std::string_view key, std::string& lines,
             std::vector<std::function<void()>>& subs) {
    std::string sub_path = path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
    if constexpr (IsRecord<T>) {
      subs.push_back([this, &v, sub_path] { table(v, sub_path, false); });
    } else if constexpr (std::is_same_v<T, std::vector<ProjectRequirement>>) {
      if (v.empty()) lines += fmt::format("{} = []\n", key);
      for (const auto& e : v) subs.push_back([this, &e, sub_path] { table(e, sub_path, true); });
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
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

Result<ProjectConfig> parse_project_config(std::string_view text) {
  Reader reader(text);
  toml::table doc;
#if TOML_EXCEPTIONS
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return std::unexpected(reader.refuse(e.source(), e.description()));
  }
#else
  auto parsed = toml::parse(text);
  if (!parsed) return std::unexpected(reader.refuse(parsed.error().source(), parsed.error().description()));
  doc = std::move(parsed).table();
#endif
  ProjectConfig config;
  if (auto r = reader.read(doc, config); !r) return std::unexpected(r.error());
  return config;
}

Result<ProjectConfig> read_project_config(const std::filesystem::path& path) {
  std::string shown = detail::path_text(path);
  auto bytes = detail::read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context("reading " + shown));
  std::string_view text = detail::as_chars(*bytes);
  if (auto bad = detail::utf8_error_offset(text))
    return std::unexpected(Error(detail::utf8_error_text(*bad)).context("reading " + shown));
  return parse_project_config(text).context("parsing " + shown);
}

std::string format_project_config(const ProjectConfig& config) {
  Writer w;
  w.table(config, "", false);
  std::string out;
  for (std::size_t i = 0; i < w.blocks.size(); ++i) {
    if (i) out += '\n';
    out += w.blocks[i];
  }
  return out;
}

}  // namespace zub::resource
