// The record codecs that the descriptions cannot give by themselves: a setting's
// `default` (the TOML value model read from JSON and written as JSON) and the
// component field, whose setting keys stand beside its `key`.

#include "zub/torvel/records.hpp"

#include <limits>

namespace zub::json {
namespace {

// Where a converted value goes: the end of an array, or a table under a key.
struct Place {
  // One of the two pointers is set, and key is used only with table. Neither container is owned,
  // so it must outlive the Place.
  toml::array* array = nullptr;
  toml::table* table = nullptr;
  std::string key;
  template <class V>
  void operator()(V&& v) const {
    if (array) array->push_back(std::forward<V>(v));
    else table->insert_or_assign(key, std::forward<V>(v));
  }
};

// One JSON value as a TOML value. null has no TOML form, and a key twice in one
// object is refused.
Result<void> toml_from_json(Reader& r, const Place& place) {
  constexpr std::string_view expected = Codec<torvel::TomlValue>::expected;
  switch (r.peek()) {
    case Peek::True:
    case Peek::False: {
      auto b = r.read_bool(expected);
      if (!b) return std::unexpected(std::move(b.error()));
      place(toml::value<bool>(*b));
      return {};
    }
    case Peek::Number: {
      auto n = r.read_number(expected);
      if (!n) return std::unexpected(std::move(n.error()));
      switch (n->kind) {
        case Number::Kind::UInt:
          // TOML integers are signed 64-bit: 9223372036854775807 passes, and one more is refused
          // here instead of turning negative in the cast below.
          if (n->u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(r.error("u64 value was too large"));
          place(toml::value<std::int64_t>(static_cast<std::int64_t>(n->u)));
          return {};
        case Number::Kind::Int: place(toml::value<std::int64_t>(n->i)); return {};
        case Number::Kind::Float: place(toml::value<double>(n->f)); return {};
      }
      return {};
    }
    case Peek::String: {
      auto s = r.read_string_view(expected);
      if (!s) return std::unexpected(std::move(s.error()));
      place(toml::value<std::string>(std::string(*s)));
      return {};
    }
    case Peek::Array: {
      ZUB_TRY(r.enter_array());
      // The array is filled on its own and placed only once it is complete, so an error in an
      // element leaves the parent without a partial array. Objects are handled the same way.
      toml::array items;
      bool first = true;
      while (true) {
        auto more = r.more_elements(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        ZUB_TRY(toml_from_json(r, Place{&items, nullptr, {}}));
      }
      ZUB_TRY(r.leave_array());
      place(std::move(items));
      return {};
    }
    case Peek::Object: {
      ZUB_TRY(r.enter_object());
      toml::table members;
      bool first = true;
      std::string_view key;
      while (true) {
        auto more = r.next_key(first, key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        // An owned copy: key is a view that next_key sets again on each round, while the name is
        // still needed after the value has been read.
        std::string name(key);
        // Tested before the value is read. Place uses insert_or_assign, which would let the later
        // value silently replace the earlier one.
        if (members.contains(name)) return std::unexpected(r.error(fmt::format("duplicate key: `{}`", name)));
        ZUB_TRY(r.colon());
        ZUB_TRY(toml_from_json(r, Place{nullptr, &members, name}));
      }
      ZUB_TRY(r.leave_object());
      place(std::move(members));
      return {};
    }
    // null ends up here at any depth, so [1, null] is refused as a whole.
    default: return std::unexpected(r.invalid_type(expected));
  }
}

// Not a full inverse of toml_from_json: a date-time goes out as an object with one key and would
// come back as a table, and the null written for nan would be refused on reading.
void write_toml_node(Writer& w, const toml::node& n) {
  if (const auto* s = n.as_string()) {
    w.string(s->get());
  } else if (const auto* i = n.as_integer()) {
    w.i64(i->get());
  } else if (const auto* f = n.as_floating_point()) {
    // No JSON form for nan and the infinities: null, and the write goes on.
    if (std::isfinite(f->get())) w.f64(f->get());
    else w.null();
  } else if (const auto* b = n.as_boolean()) {
    w.boolean(b->get());
  } else if (const auto* a = n.as_array()) {
    w.begin_array();
    for (const toml::node& e : *a) write_toml_node(w, e);
    w.end_array();
  } else if (const auto* t = n.as_table()) {
    w.begin_object();  // a table is held sorted by key
    for (const auto& [k, v] : *t) {
      w.key(k.str());
      write_toml_node(w, v);
    }
    w.end_object();
  } else {
    // What remains are TOML's dates, times and date-times, which JSON lacks: the text stands under
    // one agreed key.
    w.begin_object();
    w.key(resource::toml_datetime_key);
    w.string(resource::toml_datetime_text(n));
    w.end_object();
  }
}

}  // namespace

// toml_from_json can only write into a container, so a one-element array serves as the target and
// its element is copied out. On an error out keeps its old value.
Result<void> Codec<torvel::TomlValue>::read(Reader& r, torvel::TomlValue& out) {
  toml::array holder;
  ZUB_TRY(toml_from_json(r, Place{&holder, nullptr, {}}));
  out = torvel::TomlValue(*holder.get(0));
  return {};
}

void Codec<torvel::TomlValue>::write(Writer& w, const torvel::TomlValue& v) { write_toml_node(w, v.node()); }

// `key` may stand anywhere in the object: it is decoded as it comes by, and the other pairs are
// kept until the closing brace, when the setting is read from them.
Result<void> Codec<torvel::NamedField>::read(Reader& r, torvel::NamedField& out) {
  if (r.peek() != Peek::Object) return std::unexpected(r.invalid_type(expected));
  std::vector<KeptPair> kept;
  auto have_key = read_object_keeping(
      r, "key", [&](Reader& in) { return Codec<std::string>::read(in, out.key); }, kept);
  if (!have_key) return std::unexpected(std::move(have_key.error()));
  // Settled at the closing brace: the key, then the setting, then what is left.
  if (!*have_key) return std::unexpected(r.error("missing field `key`"));
  torvel::ConfigField field;
  ZUB_TRY(read_record_from_pairs(r, kept, field));
  // A pair the setting did not claim belongs to neither side. This runs after the setting is read,
  // so a faulty setting is reported before an unknown key.
  for (const KeptPair& p : kept)
    if (!p.claimed) return std::unexpected(r.error(fmt::format("unknown field `{}`", p.key)));
  // The setting is assigned only after the checks, but out.key was written during the pass, so a
  // failed read can leave out partly changed.
  out.field = std::move(field);
  return {};
}

// The setting's fields follow `key` inside the same object, which is the flat form that read takes
// apart.
void Codec<torvel::NamedField>::write(Writer& w, const torvel::NamedField& v) {
  w.begin_object();
  w.key("key");
  w.string(v.key);
  if (write_record_fields(w, v.field)) w.end_object();
}

// One flat object fills both halves: `release` is decoded straight into out.release, and the keys
// beside it supply out.summary. Unlike NamedField, a pair left unclaimed is no error.
Result<void> Codec<torvel::Release>::read(Reader& r, torvel::Release& out) {
  if (r.peek() != Peek::Object) return std::unexpected(r.invalid_type(expected));
  std::vector<KeptPair> kept;
  auto have_release = read_object_keeping(
      r, "release", [&](Reader& in) { return Codec<torvel::ReleaseManifest>::read(in, out.release); }, kept);
  if (!have_release) return std::unexpected(std::move(have_release.error()));
  if (!*have_release) return std::unexpected(r.error("missing field `release`"));
  return read_record_from_pairs(r, kept, out.summary);  // the other keys are dropped
}

// Shared by the JSON and TOML readers, so a bad permission gets the same text from both.
constexpr std::string_view no_permission = "data did not match any variant of untagged enum Permission";

Result<void> Codec<torvel::Permission>::read(Reader& r, torvel::Permission& out) {
  // The whole value first (its syntax errors are its own), then each form in turn.
  std::string text;
  const int depth = r.depth();
  ZUB_TRY(r.keep_value(text));
  Reader plain = r.held(text, depth);
  // The first peek settles the form: a string is tried only as an identifier, anything else only
  // as a detailed record. The error of the failed attempt is dropped for the general message
  // below.
  if (plain.peek() == Peek::String) {
    if (auto s = plain.read_string()) {
      out = std::move(*s);
      return {};
    }
  } else {
    Reader detailed = r.held(text, depth);
    torvel::DetailedPermission d;
    if (read_record(detailed, d)) {
      out = std::move(d);
      return {};
    }
  }
  return std::unexpected(r.error(no_permission));
}

void Codec<torvel::Permission>::write(Writer& w, const torvel::Permission& v) {
  if (const auto* id = std::get_if<std::string>(&v)) w.string(*id);
  else write_record(w, std::get<torvel::DetailedPermission>(v));
}

}  // namespace zub::json

namespace zub::resource {

// The same two forms as in JSON. An error inside the detailed record is replaced by the shared
// message, placed at the whole node.
TomlRead TomlCodec<torvel::Permission>::read(const toml::node& n, torvel::Permission& out) {
  if (const auto* s = n.as_string()) {
    out = s->get();
    return {};
  }
  torvel::DetailedPermission d;
  if (!TomlCodec<torvel::DetailedPermission>::read(n, d)) return toml_fail(std::string(json::no_permission), &n);
  out = std::move(d);
  return {};
}

// Works in two passes: the first decodes `key` and sets the other entries aside, the second gives
// them to the setting. That fixes the order of errors: a bad or missing `key`, then the setting's
// own, then unknown fields. A table with both a bad setting and an unknown key reports the
// setting.
TomlRead TomlCodec<torvel::NamedField>::read(const toml::node& n, torvel::NamedField& out) {
  using CF = torvel::ConfigField;
  const toml::table* t = n.as_table();
  // A date-time stands as a table of one other key: no `key`.
  if (!t && !toml_is_datetime(n)) return toml_invalid_type(n, "struct NamedField");
  if (!t) return toml_fail("missing field `key`", &n);
  // Borrows key and value from the table being read, so an Aside must not outlive n.
  struct Aside {
    std::string_view key;
    const toml::node* value;
    bool claimed = false;
  };
  std::vector<Aside> aside;
  bool have_key = false;
  for (const auto& [k, v] : *t) {
    if (k.str() == "key") {
      if (auto ok = toml_within(TomlCodec<std::string>::read(v, out.key), "key", v); !ok) return ok;
      have_key = true;
    } else {
      aside.push_back({k.str(), &v});
    }
  }
  // The setting's errors have no place of their own: they stand at the whole entry.
  auto at_entry = [&](TomlRead r) {
    // Replaces the region an inner error may carry with that of the whole entry.
    if (!r) r.error().region = n.source();
    return r;
  };
  if (!have_key) return toml_fail("missing field `key`", &n);
  constexpr std::size_t count = json::detail::field_count<CF>();
  // toml_field_at gets the field's number at run time; the sequence supplies the compile-time
  // indices it is matched with.
  constexpr auto seq = std::make_index_sequence<count>();
  CF field;
  std::bitset<count> seen;
  for (Aside& a : aside) {
    int index = json::detail::find_field<CF>(a.key, seq);
    // Not a field of the setting. It stays unclaimed and is reported by the last loop, once the
    // setting itself has settled.
    if (index < 0) continue;
    a.claimed = true;
    // toml_settle works from these bits, so a field must be marked when its entry is found.
    seen[index] = true;
    if (auto ok = at_entry(toml_within(detail::toml_field_at(static_cast<std::size_t>(index), *a.value, field, seq),
                                       a.key, *a.value));
        !ok)
      return ok;
  }
  if (auto ok = at_entry(detail::toml_settle<CF, count>(seen)); !ok) return ok;
  for (const Aside& a : aside)
    if (!a.claimed) return toml_fail(fmt::format("unknown field `{}`", a.key), &n);
  out.field = std::move(field);
  return {};
}

}  // namespace zub::resource
