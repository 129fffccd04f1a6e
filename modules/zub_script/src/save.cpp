/*
 * Gives scripts a key-value store that is held in memory as one JSON object and written out whole
 * to one file. Calls arrive in save_member_call, which loads the file at the first use; Set, Clear
 * and Delete write it again before they return. Values pass through x_value_to_json on the way in
 * and json_to_x_value on the way out. A file that can't be read is moved aside, and if that fails
 * too, writing is blocked so that the file isn't overwritten.
 */
#include "zub/script/save.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "zub/core/app.hpp"
#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/resource/resources.hpp"

namespace zub::script::save {

namespace fs = std::filesystem;
using x::XKind;
using x::XValue;

namespace {

// The file's reader refuses 128 levels, the store's own object being the first: a
// list or object is refused at the depth that would not read back. The limit also
// ends a value that contains itself.
constexpr int kMaxContainerDepth = 125;
const char* const kTooDeep = "this value nests too deeply (or contains itself) to be saved";

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// Each item of a list or object is a step of the calling script, as when it
// is turned into text.
std::expected<json::Value, std::string> to_json(const XValue& v, int depth, x::StepMeter meter) {
  switch (v.kind()) {
    case XKind::Null: return json::Value();
    case XKind::Bool: return json::Value(v.as_bool());
    case XKind::Integer: return json::Value(v.as_int());
    case XKind::Float:
      if (!std::isfinite(v.as_float())) return refuse("can't save NaN or infinity");
      return json::Value(v.as_float());
    case XKind::String: return json::Value(v.as_text());
    case XKind::Vector: {
      const auto& p = v.as_vec();
      // A non-finite component has no JSON number; writing null would lose it silently.
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return refuse("can't save NaN or infinity");
      json::Object o;
      // A vector (1, 2, 3) is stored as {"$vector": [1, 2, 3]}, the form that json_to_x_value
      // turns back into a vector.
      o["$vector"] = json::Value(json::Array{json::Value(p.x), json::Value(p.y), json::Value(p.z)});
      return json::Value(std::move(o));
    }
    case XKind::Index: {
      // The outermost value has depth 0, so 126 lists inside one another pass and the next is
      // refused. With the store's own object around them that makes 127 levels, one short of what
      // the reader refuses.
      if (depth > kMaxContainerDepth) return refuse(kTooDeep);
      json::Array a;
      for (const XValue& item : v.as_list().items) {
        // The depth limit alone doesn't bound the work: if each list holds the next one twice, the
        // items double at every level, and 30 levels already make over a billion.
        if (!meter.charge()) return refuse(std::string(x::kStepBudgetMessage));
        auto j = to_json(item, depth + 1, meter);
        if (!j) return j;
        a.push_back(std::move(*j));
      }
      return json::Value(std::move(a));
    }
    case XKind::Object: {
      if (depth > kMaxContainerDepth) return refuse(kTooDeep);
      json::Object o;
      for (const x::ObjectEntry& entry : v.as_object().view()) {
        if (!meter.charge()) return refuse(std::string(x::kStepBudgetMessage));
        auto j = to_json(entry.value, depth + 1, meter);
        if (!j) return j;
        o[entry.key->text] = std::move(*j);
      }
      return json::Value(std::move(o));
    }
    // Functions and class instances, for example, end up here. A refusal anywhere inside a list or
    // object refuses the whole value, so nothing is saved in part.
    default:
      return refuse(fmt::format("a {} can't be saved; save numbers, text, vectors, lists or objects",
                                x::x_value_type_name(v)));
  }
}

// A save store is small; a larger file is taken for damaged rather than read into memory.
constexpr std::uint64_t kMaxSaveFileBytes = std::uint64_t{64} << 20;

std::expected<std::string, std::string> read_file(const fs::path& path) {
  auto bytes = resource::read_regular_file(path, kMaxSaveFileBytes);
  if (!bytes) return refuse(bytes.error().message());
  return std::string(bytes->begin(), bytes->end());
}

// The texts of these refusals end up in parentheses after "could not be read" in load_save_data,
// hence their wording.
std::expected<json::Object, std::string> parse_store(const std::string& text) {
  if (!is_valid_utf8(text)) return refuse("it is not UTF-8 text");
  auto parsed = json::parse(text);
  if (!parsed) return refuse(parsed.error().chain());
  if (!parsed->is_object()) return refuse("it does not hold a JSON object");
  return std::move(parsed->as_object());
}

// A free name beside the damaged file: "<name>.damaged", then "<name>.damaged-2", ...
fs::path aside_path(const fs::path& path) {
  fs::path aside = path;
  aside += ".damaged";
  std::error_code ec;
  // An error from exists() also ends the loop; the rename that follows then shows whether the name
  // can be used. The bound on `n` keeps the search finite.
  for (int n = 2; fs::exists(aside, ec) && n < 1000; ++n) {
    aside = path;
    aside += fmt::format(".damaged-{}", n);
  }
  return aside;
}

// The log gets the text first, since the console takes it by move. It is logged as a warning
// whatever `level` says.
void report(ecs::World& world, core::ConsoleLevel level, std::string text) {
  log::get("zub_script::save")->warn("{}", text);
  if (auto console = world.get_resource_mut<core::Console>()) console->push(level, "x", std::move(text));
}

}  // namespace

// Keeps letters and digits of any alphabet and hyphens, and turns the rest into underscores: "My
// Game!" becomes "My_Game_". Dots and slashes are replaced as well, so the result is a single path
// component.
std::string sanitize_file_name(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    if (c.code < 0)
      out.append(c.size, '_');  // one per byte, as names were always made
    else if (c.code == '-' || u_isalnum(c.code))
      out.append(text.substr(i, c.size));
    else
      out += '_';
    i += c.size;
  }
  return out;
}

// ZUB_SAVE_FILE is used as it stands if it is set and not empty. Otherwise the name comes from the
// project's folder: a project in "games/My Game" gets "saves/My_Game.json" below the settings
// folder. Without resources, a usable folder name or a settings folder there is no location, and
// write_store_text then refuses to save.
std::optional<fs::path> save_file_location(const ecs::World& world) {
  if (auto file = platform::env("ZUB_SAVE_FILE"); file && !file->empty()) return fs::path(*file);
  std::string name;
  {
    auto res = world.get_resource<resource::Resources>();
    if (!res) return std::nullopt;
    fs::path root = res->root.empty() ? fs::path(".") : res->root;
    std::error_code ec;
    // Made absolute because a root such as "." has no folder name to take.
    fs::path absolute = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (!absolute.empty()) root = absolute;
    // A path that ends in a separator has an empty last part: for "games/demo/" the parent path is
    // "games/demo", which yields "demo".
    if (!root.has_filename()) root = root.parent_path();
    name = root.filename().string();
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto base = platform::settings_dir();
  if (!base) return std::nullopt;
  return *base / "saves" / (sanitize_file_name(name) + ".json");
}

void load_save_data(ecs::World& world, SaveData& data) {
  // Set before anything can fail, so a load that goes wrong isn't tried again at each call.
  data.loaded = true;
  data.path = save_file_location(world);
  if (!data.path) return;
  const fs::path& path = *data.path;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // Tested before `ec`, because a missing file may set an error code as well and would then be
  // taken for a damaged one.
  if (status.type() == fs::file_type::not_found) return;  // a new store
  if (!ec && status.type() != fs::file_type::regular) {
    // Something else (a folder, say) sits at the save path: never move or replace it.
    data.write_blocked =
        fmt::format("can't save: {} is not a file; it is left untouched", path.string());
    report(world, core::console_level::error, *data.write_blocked);
    return;
  }

  std::string problem;
  if (ec) {
    problem = ec.message();
  } else if (auto text = read_file(path); !text) {
    problem = text.error();
  } else if (auto entries = parse_store(*text); !entries) {
    problem = entries.error();
  } else {
    data.entries = std::move(*entries);
    return;
  }

  // Keep the damaged file for the user instead of overwriting it at the next write.
  fs::path aside = aside_path(path);
  // Holds the error of the rename: if it is empty, the file was moved.
  std::error_code moved;
  fs::rename(path, aside, moved);
  if (!moved) {
    report(world, core::console_level::warning,
           fmt::format("save file {} could not be read ({}); kept it as {} and started a new one", path.string(),
                       problem, aside.string()));
    // The save path is free now, so the store starts empty and may be written.
    return;
  }
  // The store still works in memory after this, but write_store_text answers each write with this
  // text.
  data.write_blocked = fmt::format("can't save: the save file {} could not be read ({}) and could not be moved "
                                   "aside ({}); it is left untouched",
                                   path.string(), problem, moved.message());
  report(world, core::console_level::error, *data.write_blocked);
}

namespace {

// The store as its file holds it; a store the reader would take for damaged
// is refused.
std::expected<std::string, std::string> store_text(const SaveData& data) {
  std::string text = json::to_string(json::Value(data.entries), json::Layout::Pretty);
  // The same limit that read_file applies, measured on the finished text with its indentation, so
  // a file written here isn't refused for its size at the next load. The size in the message is
  // rounded up: one byte over the limit reads as 65 MiB, not 64.
  if (text.size() > kMaxSaveFileBytes)
    return refuse(fmt::format("can't save: the store would take {} MiB, more than the {} MiB a save file may hold",
                              (text.size() + (1 << 20) - 1) >> 20, kMaxSaveFileBytes >> 20));
  return text;
}

std::expected<void, std::string> write_store_text(const SaveData& data, const std::string& text) {
  // Comes before the path check, since a blocked store does have a path and its own message gives
  // the real reason.
  if (data.write_blocked) return refuse(*data.write_blocked);
  if (!data.path) return refuse("saving isn't available here");
  const fs::path& path = *data.path;
  std::error_code ec;
  if (path.has_parent_path()) {
    // Makes the folder for the first save; one that exists already is no error.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return refuse(fmt::format("can't save: {}", ec.message()));
  }
  if (auto saved = platform::replace_file(path, text); !saved)
    return refuse(fmt::format("can't save: {}", saved.error().message()));
  return {};
}

}  // namespace

// Makes the text and writes it in one go. Set calls the two halves itself, because it has to undo
// its change if the first one refuses.
std::expected<void, std::string> write_save_file(const SaveData& data) {
  auto text = store_text(data);
  if (!text) return std::unexpected(std::move(text.error()));
  return write_store_text(data, *text);
}

std::expected<json::Value, std::string> x_value_to_json(const XValue& v, x::StepMeter meter) {
  return to_json(v, 0, meter);
}

std::expected<XValue, std::string> json_to_x_value(const json::Value& v, x::StepMeter meter) {
  switch (v.kind()) {
    case json::Value::Kind::Null: return XValue();
    case json::Value::Kind::Bool: return XValue::boolean(v.as_bool());
    case json::Value::Kind::UInt:
      // An integer above the signed 64-bit maximum becomes a float and may lose its last digits:
      // 18446744073709551615 comes back as 18446744073709551616.0.
      if (v.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return XValue::integer(static_cast<std::int64_t>(v.as_uint()));
      return XValue::number(static_cast<double>(v.as_uint()));
    case json::Value::Kind::Int: return XValue::integer(v.as_int());
    case json::Value::Kind::Float: return XValue::number(v.as_float());
    case json::Value::Kind::String: return XValue::string(v.as_string());
    case json::Value::Kind::Array: {
      // Each item made is a step, as each item saved was.
      if (auto e = meter.spend(v.as_array().size())) return std::unexpected(std::move(*e));
      // The whole size was charged above, so a list beyond the step budget is refused before any
      // of its items is made.
      std::vector<XValue> items;
      for (const json::Value& item : v.as_array()) {
        auto x = json_to_x_value(item, meter);
        if (!x) return x;
        items.push_back(std::move(*x));
      }
      return x::x_value_list(std::move(items));
    }
    case json::Value::Kind::Object: {
      const json::Object& o = v.as_object();
      // Only an object with "$vector" as its single key and a list of exactly three items is read
      // as a vector; {"$vector": [1, 2]} stays an ordinary object.
      if (o.size() == 1) {
        auto it = o.find("$vector");
        if (it != o.end() && it->second.is_array() && it->second.as_array().size() == 3) {
          const auto& a = it->second.as_array();
          // A component that isn't a number counts as 0, so [1, "a", 3] gives (1, 0, 3).
          auto c = [&](int i) { return a[i].is_number() ? a[i].number() : 0.0; };
          return XValue::vector(c(0), c(1), c(2));
        }
      }
      if (auto e = meter.spend(o.size())) return std::unexpected(std::move(*e));
      std::vector<std::pair<std::string, XValue>> entries;
      for (const auto& [key, value] : o) {
        auto x = json_to_x_value(value, meter);
        if (!x) return x;
        entries.emplace_back(key, std::move(*x));
      }
      return x::x_value_object(std::move(entries));
    }
  }
  return XValue();
}

// Spending steps is the only thing that can fail in the conversion, so the dereference relies on a
// default StepMeter not running out.
XValue json_to_x_value(const json::Value& v) { return *json_to_x_value(v, x::StepMeter{}); }

std::expected<XValue, std::string> save_member_call(ecs::World& world, std::string_view member,
                                                    std::span<XValue> args, x::StepMeter meter) {
  if (!world.has_resource<SaveData>()) world.insert_resource(SaveData{});
  auto data = world.get_resource_mut<SaveData>();
  // Reading members such as Get and Has trigger the load too; until a script calls one of the
  // members, the file isn't touched.
  if (!data->loaded) load_save_data(world, *data);

  // Checks the first argument and otherwise answers with the usage: key("Get") refuses with
  // `Get("key", ...)`.
  auto key = [&](std::string_view pattern) -> std::expected<std::string, std::string> {
    if (args.empty() || !args[0].is(XKind::String)) return refuse(fmt::format("{}(\"key\", ...)", pattern));
    return args[0].as_text();
  };
  // Used by Clear and Delete. If the write fails, the script gets the error, but the entries stay
  // removed in memory.
  auto written = [&]() -> std::expected<XValue, std::string> {
    if (auto w = write_save_file(*data); !w) return std::unexpected(w.error());
    return XValue();
  };

  if (member == "Set") {
    auto k = key("Set");
    if (!k) return std::unexpected(k.error());
    if (args.size() < 2) return refuse("Set(\"key\", value)");
    // Converted before the store is touched, so a value that can't be saved leaves the old entry
    // in place.
    auto j = x_value_to_json(args[1], meter);
    if (!j) return std::unexpected(j.error());
    auto at = data->entries.find(*k);
    // Empty means that the key was absent, which is not the same as a stored null. The undo below
    // needs the difference to choose between putting the old value back and erasing the key.
    std::optional<json::Value> before;
    if (at != data->entries.end()) before = std::move(at->second);
    data->entries[*k] = std::move(*j);
    // The size is known only once the whole store is text, so the new value has to go in first.
    // The same text is then written, which saves making it twice.
    auto text = store_text(*data);
    if (!text) {
      // Refused for its size: the store stays as it was.
      if (before) data->entries[*k] = std::move(*before);
      else data->entries.erase(*k);
      return std::unexpected(std::move(text.error()));
    }
    // Unlike a refusal for size, a failed write keeps the new value in memory: Get returns it, and
    // the next write that succeeds includes it.
    if (auto w = write_store_text(*data, *text); !w) return std::unexpected(w.error());
    return XValue();
  }
  if (member == "Get") {
    auto k = key("Get");
    if (!k) return std::unexpected(k.error());
    auto it = data->entries.find(*k);
    // A stored null counts as found, so the second argument is returned only for a key that is
    // absent.
    if (it != data->entries.end()) return json_to_x_value(it->second, meter);
    return args.size() >= 2 ? args[1] : XValue();
  }
  if (member == "Has") {
    auto k = key("Has");
    if (!k) return std::unexpected(k.error());
    return XValue::boolean(data->entries.contains(*k));
  }
  if (member == "Keys") {
    // One step for each key, charged before the list is built.
    if (auto e = meter.spend(data->entries.size())) return std::unexpected(std::move(*e));
    std::vector<XValue> keys;
    for (const auto& [k, v] : data->entries) keys.push_back(XValue::string(k));
    return x::x_value_list(std::move(keys));
  }
  if (member == "Clear") {
    data->entries.clear();
    return written();
  }
  if (member == "Delete") {
    auto k = key("Delete");
    if (!k) return std::unexpected(k.error());
    // Deleting an absent key removes nothing but still writes the file.
    data->entries.erase(*k);
    return written();
  }
  return refuse(fmt::format("unknown member `{}`", member));
}

}  // namespace zub::script::save
