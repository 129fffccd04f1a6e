// Reading and writing node kinds. The reader finds the "type" entry first and keeps
// the other entries unread, then reads them as the fields of that kind.

#include "zub/diagram/node_kind.hpp"

#include <limits>

#include <fmt/format.h>

#include "zub/json/record.hpp"

namespace zub::diagram {

using json::Peek;
using json::Reader;
using json::Writer;

namespace {

// Tells read_kind_entries which fields may be absent: a std::optional member may be left out,
// while a member of another type must be present.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// ---- one field value

Result<void> read_field(Reader& r, std::string& out) {
  auto s = r.read_string();
  if (!s) return std::unexpected(std::move(s.error()));
  out = std::move(*s);
  return {};
}
Result<void> read_field(Reader& r, std::optional<std::string>& out) {
  // Null clears the target, so a value already in out does not survive. The same rule holds for
  // the optional ValueType below.
  if (r.peek() == Peek::Null) {
    out.reset();
    return r.read_null();
  }
  // Read into a local first, so out keeps its old content when the text cannot be read.
  std::string s;
  ZUB_TRY(read_field(r, s));
  out = std::move(s);
  return {};
}
Result<void> read_field(Reader& r, ValueType& out) { return read_value_type(r, out); }
Result<void> read_field(Reader& r, std::optional<ValueType>& out) {
  if (r.peek() == Peek::Null) {
    out.reset();
    return r.read_null();
  }
  ValueType t;
  ZUB_TRY(read_value_type(r, t));
  out = std::move(t);
  return {};
}
Result<void> read_field(Reader& r, std::vector<ValueType>& out) {
  return json::detail::read_sequence(r, out, [](Reader& in, ValueType& t) { return read_value_type(in, t); });
}
// The reader is given 255 as the upper limit, so the cast below does not have to deal with a
// larger number, where 256 would turn into 0.
Result<void> read_field(Reader& r, std::uint8_t& out) {
  auto v = r.read_unsigned(std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!v) return std::unexpected(std::move(v.error()));
  out = static_cast<std::uint8_t>(*v);
  return {};
}
// Catches the operator and option enums. The constraint keeps this template away from strings,
// value types and std::uint8_t, which have overloads of their own.
template <class E>
  requires std::is_enum_v<E>
Result<void> read_field(Reader& r, E& out) {
  return read_op(r, out);
}

void write_field(Writer& w, const std::string& v) { w.string(v); }
void write_field(Writer& w, const std::optional<std::string>& v) {
  if (v) w.string(*v);
  else w.null();
}
void write_field(Writer& w, const ValueType& v) { write_value_type(w, v); }
void write_field(Writer& w, const std::optional<ValueType>& v) {
  if (v) write_value_type(w, *v);
  else w.null();
}
void write_field(Writer& w, const std::vector<ValueType>& v) {
  w.begin_array();
  for (const ValueType& t : v) write_value_type(w, t);
  w.end_array();
}
void write_field(Writer& w, std::uint8_t v) { w.u64(v); }
template <class E>
  requires std::is_enum_v<E>
void write_field(Writer& w, E v) {
  write_op(w, v);
}

// ---- one kind

template <class K, class F>
void for_each_field(F&& f) {
  // Calls f with a running index and a field descriptor for each entry of the kind's tuple. The
  // comma fold runs left to right, so the index equals the position in the tuple; the duplicate
  // bits and the positional form depend on that. The fold cannot be left early, which is why the
  // callers carry flags such as matched and stop.
  std::apply(
      [&](const auto&... fd) {
        std::size_t i = 0;
        (f(i++, fd), ...);
      },
      KindFields<K>::fields);
}

template <class K>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(KindFields<K>::fields)>>;
}

// Fills a kind from the members set aside by read_node_kind. The first pass matches members to
// fields by key, the second looks for fields that were never set. A key that belongs to no field
// is skipped without an error.
template <class K>
Result<void> read_kind_entries(Reader& r, const std::vector<json::detail::HeldMember>& held, K& out) {
  // One bit per field position, so a kind can have at most 32 fields. After fields 0 and 2 have
  // been read, seen is 5 (binary 101), and another member for field 2 meets bit 4 and is refused
  // as a duplicate.
  std::uint32_t seen = 0;
  for (const auto& m : held) {
    Result<void> result{};
    bool matched = false;
    for_each_field<K>([&](std::size_t i, const auto& fd) {
      if (matched || fd.key != m.key) return;
      matched = true;
      if (seen & (1u << i)) {
        result = std::unexpected(r.error(fmt::format("duplicate field `{}`", fd.key)));
        return;
      }
      seen |= 1u << i;
      // Reads the value from its saved range of the input, with the nesting depth it had there, so
      // the main reader's position is not moved.
      Reader sub = r.sub(m.begin, m.end, m.depth);
      result = read_field(sub, out.*(fd.member));
    });
    if (!result) return result;
  }
  Result<void> missing{};
  for_each_field<K>([&](std::size_t i, const auto& fd) {
    using M = std::remove_cvref_t<decltype(out.*(fd.member))>;
    // An absent optional keeps the empty value it got when the kind was created. Once one field is
    // reported missing, later ones are passed over, so the error names the first in tuple order.
    if (!missing || (seen & (1u << i)) || IsOptional<M>::value) return;
    missing = std::unexpected(r.error(fmt::format("missing field `{}`", fd.key)));
  });
  return missing;
}

// Fills a kind from the array form, where values follow the kind name in tuple order. The caller
// has already consumed the name, and first carries the state of the array on from there. Here
// optional fields need an element too, which may be null.
template <class K>
Result<void> read_kind_elements(Reader& r, bool& first, std::size_t kind_index, K& out) {
  constexpr std::size_t n = field_count<K>();
  Result<void> result{};
  bool stop = false;
  for_each_field<K>([&](std::size_t i, const auto& fd) {
    if (stop) return;
    auto more = r.more_elements(first);
    if (!more) {
      result = std::unexpected(std::move(more.error()));
      stop = true;
      return;
    }
    if (!*more) {
      stop = true;
      // The array ended early. It is closed before the length error is built, so a failure to
      // close it is reported instead. The length i leaves out the kind name: a kind with two
      // fields given its name and one value reports length 1.
      if (auto left = r.leave_array(); !left) {
        result = std::unexpected(std::move(left.error()));
        return;
      }
      result = std::unexpected(json::invalid_length(
          r, i, json::struct_with_elements("struct variant ", fmt::format("NodeKind::{}", kind_names[kind_index]), n)));
      return;
    }
    result = read_field(r, out.*(fd.member));
    if (!result) stop = true;
  });
  if (stop) return result;
  return json::detail::finish_sequence(r, first, n);
}

// The two readers of one kind behind plain function pointers, so that a kind known just at run
// time can be picked by index from a table.
struct KindCodec {
  Result<void> (*held)(Reader&, const std::vector<json::detail::HeldMember>&, NodeKind&);
  Result<void> (*positional)(Reader&, bool&, NodeKind&);
};

// Builds the codec of variant alternative I. The lambdas capture nothing, which lets them convert
// to function pointers. Both fill a local K and move it into out at the end, so a failed read
// leaves out as it was.
template <std::size_t I>
KindCodec codec_of() {
  using K = std::variant_alternative_t<I, NodeKind>;
  return {[](Reader& r, const std::vector<json::detail::HeldMember>& held, NodeKind& out) -> Result<void> {
            K k{};
            ZUB_TRY(read_kind_entries(r, held, k));
            out = std::move(k);
            return {};
          },
          [](Reader& r, bool& first, NodeKind& out) -> Result<void> {
            K k{};
            ZUB_TRY(read_kind_elements(r, first, I, k));
            out = std::move(k);
            return {};
          }};
}

template <std::size_t... I>
std::array<KindCodec, kind_count> make_codecs(std::index_sequence<I...>) {
  return {codec_of<I>()...};
}

// Built on the first call and then reused. Entry i handles alternative i of NodeKind, and the same
// number indexes kind_names, so the names must stand in the order of the variant's alternatives.
const std::array<KindCodec, kind_count>& codecs() {
  static const auto table = make_codecs(std::make_index_sequence<kind_count>());
  return table;
}

}  // namespace

Result<void> read_node_kind(Reader& r, NodeKind& out) {
  switch (r.peek()) {
    case Peek::Object: {
      ZUB_TRY(r.enter_object());
      std::optional<std::size_t> tag;
      std::vector<json::detail::HeldMember> held;
      bool first = true;
      while (true) {
        auto key = r.next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        if (**key == "type") {
          // A second "type" is refused even if it repeats the same name.
          if (tag) return std::unexpected(r.error("duplicate field `type`"));
          ZUB_TRY(r.colon());
          auto index = json::detail::read_variant_name(r, kind_names.data(), kind_names.size());
          if (!index) return std::unexpected(std::move(index.error()));
          tag = *index;
          continue;
        }
        json::detail::HeldMember m;
        m.key.assign(**key);
        ZUB_TRY(r.colon());
        // The depth is taken before the value is skipped, and the end offset after it, so that the
        // sub-reader later sees exactly this value at its original nesting.
        m.depth = r.depth();
        auto begin = r.skip_value();
        if (!begin) return std::unexpected(std::move(begin.error()));
        m.begin = *begin;
        m.end = r.offset();
        held.push_back(std::move(m));
      }
      ZUB_TRY(r.leave_object());
      if (!tag) return std::unexpected(r.error("missing field `type`"));
      // Fields are read after the whole object has been walked, so "type" may stand anywhere among
      // the members. It also means that a syntax error in the object is reported ahead of a wrong
      // field value.
      return codecs()[*tag].held(r, held, out);
    }
    case Peek::Array: {
      ZUB_TRY(r.enter_array());
      bool first = true;
      auto more = r.more_elements(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) {
        ZUB_TRY(r.leave_array());
        return std::unexpected(r.error("missing field `type`"));
      }
      auto index = json::detail::read_variant_name(r, kind_names.data(), kind_names.size());
      if (!index) return std::unexpected(std::move(index.error()));
      // The element just read was the kind name; the positional reader goes on with the same first
      // flag and also closes the array.
      return codecs()[*index].positional(r, first, out);
    }
    case Peek::Eof: return std::unexpected(r.peek_error("EOF while parsing a value"));
    default: return std::unexpected(r.invalid_type("internally tagged enum NodeKind"));
  }
}

// Writes the object form with "type" first, then the fields in tuple order. An empty optional is
// written as null, not left out, and read_field turns that null back into an empty optional.
void write_node_kind(Writer& w, const NodeKind& k) {
  std::visit(
      [&](const auto& alt) {
        using K = std::remove_cvref_t<decltype(alt)>;
        w.begin_object();
        w.key("type");
        w.string(kind_names[k.index()]);
        for_each_field<K>([&](std::size_t, const auto& fd) {
          w.key(fd.key);
          write_field(w, alt.*(fd.member));
        });
        w.end_object();
      },
      k);
}

}  // namespace zub::diagram
