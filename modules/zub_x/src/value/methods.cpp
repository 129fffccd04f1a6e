#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "text.hpp"
#include "zub/x/helpers.hpp"
#include "zub/x/ops.hpp"

namespace zub::x {

namespace {

using Args = std::span<XValue>;
using M = MethodId;

// In the order of MethodId, from Length on.
constexpr std::string_view kMethodNames[] = {
    "Length", "Trim",   "Upper", "Lower", "Split", "Replace", "Contains", "StartsWith", "Normalize", "Dot", "Cross",
    "Distance", "Add", "Pop", "Insert", "Remove", "Find", "Join", "Copy", "Clear", "Reverse", "Keys", "Has",
};
static_assert(std::size(kMethodNames) == size_t(MethodId::Has));

std::unexpected<std::string> failure(std::string s) { return std::unexpected(std::move(s)); }


[[gnu::cold, gnu::noinline]] std::string count_message(std::string_view name, size_t n) {
  return fmt::format("{} expects {} argument(s)", name, n);
}

// The checks every method makes are in line in each, their failures out of line.
inline std::optional<std::string> count_is(std::string_view name, Args args, size_t n) {
  if (args.size() != n) [[unlikely]]
    return count_message(name, n);
  return std::nullopt;
}

// Every text method that looks through a text pays here, before its search is
// made, for the text's and the pattern's bytes, as the items a built-in goes
// through are paid for; the budget's message when that would pass it.
inline std::optional<std::string> pay_search(std::string_view text, std::string_view pattern, StepMeter meter) {
  return meter.spend_bytes(uint64_t(text.size()) + pattern.size());
}

std::expected<std::string_view, std::string> made_arg_text(const XValue& v, StepMeter meter, std::string& made);

// The text an argument stands for: a STRING's own bytes where they lie, with
// nothing copied, anything else made (and counted) by try_fmt_x_value into `made`.
inline std::expected<std::string_view, std::string> arg_text(const XValue& v, StepMeter meter, std::string& made) {
  if (v.is(XKind::String)) [[likely]]
    return std::string_view(v.as_text());
  return made_arg_text(v, meter, made);
}

std::expected<std::string_view, std::string> made_arg_text(const XValue& v, StepMeter meter, std::string& made) {
  auto t = try_fmt_x_value(v, meter);
  if (!t) return failure(std::move(t.error()));
  made = std::move(*t);
  return std::string_view(made);
}

bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

XTextResult replace(std::string_view text, const TextSearch& search, std::string_view to) {
  std::string out;
  if (search.pattern().empty()) {
    // `to` at every character boundary, both ends included; bytes that no
    // character starts stay with the character before them.
    if (text.size() + to.size() * (utf8_length(text) + 1) > kMaxTextBytes) return failure(text_too_large());
    out.reserve(text.size() + to.size() * (utf8_length(text) + 1));
    out += to;
    for (size_t i = 0; i < text.size(); ++i) {
      out += text[i];
      if (i + 1 == text.size() || is_lead_byte(text[i + 1])) out += to;
    }
    return XValue::taken_string(std::move(out));
  }
  size_t start = 0;
  for (;;) {
    size_t at = search.find(text, start);
    if (at == std::string_view::npos) break;
    // Room for the text with one piece replaced, made once, not grown piece by piece.
    if (start == 0) out.reserve(text.size() - search.pattern().size() + to.size());
    out += text.substr(start, at - start);
    out += to;
    if (out.size() > kMaxTextBytes) return failure(text_too_large());
    start = at + search.pattern().size();
  }
  out += text.substr(start);
  return XValue::taken_string(std::move(out));
}

XTextResult string_method(const XValue& r, M id, std::string_view name, Args args, StepMeter meter) {
  const std::string& s = r.as_text();
  switch (id) {
    case M::Length: return XValue::integer(int64_t(r.string_obj()->char_count()));
    case M::Trim:
    case M::Upper:
    case M::Lower: {
      // Each makes a new text from the whole of this one.
      if (auto e = meter.spend_bytes(s.size())) return failure(std::move(*e));
      if (id == M::Trim) return XValue::string(trim_white_space(s));
      return XValue::string(id == M::Upper ? text_upper(s) : text_lower(s));
    }
    case M::Split: {
      if (auto e = count_is(name, args, 1)) return failure(*e);
      std::string made;
      auto sep = arg_text(args[0], meter, made);
      if (!sep) return failure(std::move(sep.error()));
      if (auto e = pay_search(s, *sep, meter)) return failure(std::move(*e));
      // Each piece made is a step too; a text of more pieces than there are steps left is not split.
      auto pieces = split_text_within(s, *sep, size_t(std::min<uint64_t>(meter.left(), SIZE_MAX)));
      if (!pieces) return failure(meter.refusal(split_count(s, *sep)));
      if (auto e = meter.spend(pieces->size())) return failure(std::move(*e));
      return x_value_list(std::move(*pieces));
    }
    case M::Replace: {
      if (auto e = count_is(name, args, 2)) return failure(*e);
      std::string made_from, made_to;
      auto from = arg_text(args[0], meter, made_from);
      if (!from) return failure(std::move(from.error()));
      auto to = arg_text(args[1], meter, made_to);
      if (!to) return failure(std::move(to.error()));
      if (auto e = pay_search(s, *from, meter)) return failure(std::move(*e));
      auto replaced = replace(s, TextSearch(*from), *to);
      if (replaced)
        if (auto e = meter.spend_bytes(replaced->as_text().size())) return failure(std::move(*e));  // the text made
      return replaced;
    }
    case M::Contains: {
      if (auto e = count_is(name, args, 1)) return failure(*e);
      std::string made;
      auto part = arg_text(args[0], meter, made);
      if (!part) return failure(std::move(part.error()));
      if (auto e = pay_search(s, *part, meter)) return failure(std::move(*e));
      return XValue::boolean(TextSearch(*part).find(s) != std::string_view::npos);
    }
    case M::StartsWith: {
      if (auto e = count_is(name, args, 1)) return failure(*e);
      std::string made;
      auto part = arg_text(args[0], meter, made);
      if (!part) return failure(std::move(part.error()));
      // Only the text's first bytes are looked at, as many as the pattern has.
      if (auto e = pay_search(std::string_view(s).substr(0, part->size()), *part, meter))
        return failure(std::move(*e));
      return XValue::boolean(s.starts_with(*part));
    }
    default: break;
  }
  return failure(fmt::format("STRING has no method `{}`", name));
}

XTextResult vector_method(const XValue& r, M id, std::string_view name, Args args) {
  const Vec3d v = r.as_vec();
  if (id == M::Length) return XValue::number(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
  if (id == M::Normalize) {
    double sq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (sq > 0) {
      double l = std::sqrt(sq);
      return XValue::vector(v.x / l, v.y / l, v.z / l);
    }
    return r;
  }
  if (id == M::Dot || id == M::Cross || id == M::Distance) {
    if (auto e = count_is(name, args, 1)) return failure(*e);
    if (!args[0].is(XKind::Vector)) return failure(fmt::format("{} expects a VECTOR", name));
    const Vec3d w = args[0].as_vec();
    if (id == M::Dot) return XValue::number(v.x * w.x + v.y * w.y + v.z * w.z);
    if (id == M::Cross) return XValue::vector(v.y * w.z - v.z * w.y, v.z * w.x - v.x * w.z, v.x * w.y - v.y * w.x);
    double dx = v.x - w.x, dy = v.y - w.y, dz = v.z - w.z;
    return XValue::number(std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return failure(fmt::format("VECTOR has no member `{}`", name));
}

XTextResult list_method(const XValue& r, M id, std::string_view name, Args args, StepMeter meter) {
  auto& items = r.as_list().items;
  if (id == M::Length) return XValue::integer(int64_t(items.size()));
  if (id == M::Add) {
    if (auto e = count_is(name, args, 1)) return failure(*e);
    if (items.size() >= kMaxListItems) return failure(list_too_large());
    XValue v = args[0];
    items.push_back(std::move(v));
    r.as_list().grown();
    return XValue::null();
  }
  if (id == M::Pop) {
    if (items.empty()) return XValue::null();
    XValue v = std::move(items.back());
    items.pop_back();
    return v;
  }
  if (id == M::Insert) {
    if (auto e = count_is(name, args, 2)) return failure(*e);
    auto pos = whole_number(args[0]);
    if (!pos) return failure("Insert(index, value)");
    if (*pos < 0 || uint64_t(*pos) > items.size()) return failure(fmt::format("index {} is out of range", *pos));
    if (items.size() >= kMaxListItems) return failure(list_too_large());
    if (auto e = meter.spend(items.size() - size_t(*pos))) return failure(std::move(*e));  // the items moved up
    XValue v = args[1];
    items.insert(items.begin() + *pos, std::move(v));
    r.as_list().grown();
    return XValue::null();
  }
  if (id == M::Remove) {
    if (auto e = count_is(name, args, 1)) return failure(*e);
    auto pos = resolve_index(args[0], items.size(), 0);
    if (!pos) return failure(pos.error().message);
    if (auto e = meter.spend(items.size() - *pos)) return failure(std::move(*e));  // the items moved down
    return remove_list_element(items, *pos);
  }
  if (id == M::Find || id == M::Contains) {
    if (auto e = count_is(name, args, 1)) return failure(*e);
    // Each item compared is a step; the search ends where the budget does.
    const size_t reach = size_t(std::min<uint64_t>(items.size(), meter.left()));
    int64_t found = -1;
    for (size_t i = 0; i < reach; ++i)
      if (values_equal(items[i], args[0])) {
        found = int64_t(i);
        break;
      }
    if (auto e = meter.spend(found >= 0 ? uint64_t(found) + 1 : items.size())) return failure(std::move(*e));
    if (id == M::Find) return XValue::integer(found);
    return XValue::boolean(found >= 0);
  }
  if (id == M::Join) {
    std::string made;
    std::string_view sep;
    if (!args.empty()) {
      auto t = arg_text(args[0], meter, made);
      if (!t) return failure(std::move(t.error()));
      sep = *t;
    }
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
      // Each item written is a step, as it is for the list's own text.
      if (!meter.charge()) return failure(std::string(kStepBudgetMessage));
      if (i) out += sep;
      if (items[i].is(XKind::String)) {
        out += items[i].as_text();
      } else {
        auto t = try_fmt_x_value(items[i], meter);
        if (!t) return failure(std::move(t.error()));
        out += *t;
      }
      if (out.size() > kMaxTextBytes) return failure(text_too_large());
    }
    if (auto e = meter.spend_bytes(out.size())) return failure(std::move(*e));  // the text made
    return XValue::taken_string(std::move(out));
  }
  if (id == M::Copy) {
    if (auto e = meter.spend(items.size())) return failure(std::move(*e));
    return x_value_list(copy_value_list(items));
  }
  if (id == M::Clear) {
    if (auto e = meter.spend(items.size())) return failure(std::move(*e));  // each item let go
    std::vector<XValue> old;
    old.swap(items);  // the elements are let go after the list is empty
    r.as_list().grown();
    return XValue::null();
  }
  if (id == M::Reverse) {
    if (auto e = meter.spend(items.size())) return failure(std::move(*e));
    std::reverse(items.begin(), items.end());
    return XValue::null();
  }
  return failure(fmt::format("INDEX has no method `{}`", name));
}

XTextResult object_method(const XValue& r, M id, std::string_view name, Args args, StepMeter meter) {
  XObject& o = r.as_object();
  if (id == M::Length) return XValue::integer(int64_t(o.size()));
  if (id == M::Keys) {
    if (auto e = meter.spend(o.size())) return failure(std::move(*e));
    return x_value_list(object_key_list(o.view()));
  }
  if (id == M::Has || id == M::Remove) {
    if (auto e = count_is(name, args, 1)) return failure(*e);
    // A STRING is its own key: no text is made for the look-up.
    ObjectEntry* e = nullptr;
    if (args[0].is(XKind::String)) {
      e = o.find(*args[0].string_obj());
    } else {
      auto key = try_fmt_x_value(args[0], meter);
      if (!key) return failure(std::move(key.error()));
      e = o.find(*key);
    }
    if (id == M::Has) return XValue::boolean(e != nullptr);
    if (!e) return XValue::null();
    return o.remove(e).value;
  }
  return failure(fmt::format("OBJECT has no method `{}`", name));
}

}  // namespace

MethodId method_id(std::string_view name) {
  // Keys made at run time are asked too (whether a key names a method): only
  // the names of the key's length are compared.
  static constexpr size_t kLongest = 10;
  struct Names {
    uint8_t at[kLongest + 1][6] = {};
    uint8_t count[kLongest + 1] = {};
  };
  static constexpr Names by_length = [] {
    Names n;
    for (size_t i = 0; i < std::size(kMethodNames); ++i) {
      const size_t k = kMethodNames[i].size();
      n.at[k][n.count[k]++] = uint8_t(i);
    }
    return n;
  }();
  static_assert(std::ranges::max(kMethodNames, {}, &std::string_view::size).size() == kLongest);
  if (name.size() > kLongest) return MethodId::None;
  const size_t k = name.size();
  for (size_t j = 0; j < by_length.count[k]; ++j)
    if (const size_t i = by_length.at[k][j]; std::memcmp(kMethodNames[i].data(), name.data(), k) == 0)
      return MethodId(i + 1);
  return MethodId::None;
}

XTextResult value_method(const XValue& r, MethodId id, std::string_view name, Args args, StepMeter meter) {
  switch (r.kind()) {
    case XKind::String: return string_method(r, id, name, args, meter);
    case XKind::Vector: return vector_method(r, id, name, args);
    case XKind::Index: return list_method(r, id, name, args, meter);
    case XKind::Object: return object_method(r, id, name, args, meter);
    default: return failure(fmt::format("{} has no member `{}`", x_value_type_name(r), name));
  }
}

bool has_method(const XValue& v, std::string_view name) {
  if (!v.is(XKind::Instance)) return false;
  for (const Class* c = v.as_instance().cls.get(); c; c = c->parent.get())
    for (const auto& m : c->decl->methods)
      if (m->name == name) return true;
  return false;
}

}  // namespace zub::x
