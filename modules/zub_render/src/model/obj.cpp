// Wavefront OBJ: v, vt, vn and f statements; faces cut into fans, degenerate
// triangles dropped, every corner its own vertex.
#include "zub/render/model/obj.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "zub/core/text.hpp"

namespace zub::render {
namespace {

// The length of the Unicode white-space character at i, or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  Utf8Char c = decode_utf8(s, i);
  return c.code >= 0 && is_white_space(static_cast<char32_t>(c.code)) ? c.size : 0;
}

struct Tokens {
  std::string_view line;
  std::size_t pos = 0;
  std::optional<std::string_view> next() {
    while (pos < line.size()) {
      std::size_t w = white_space_at(line, pos);
      if (!w) break;
      pos += w;
    }
    if (pos >= line.size()) return std::nullopt;
    std::size_t start = pos;
    while (pos < line.size() && !white_space_at(line, pos)) ++pos;
    return line.substr(start, pos - start);
  }
};

bool ascii_ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Decimal float syntax: optional sign, digits with an optional point, optional
// exponent; also the words for infinity and not-a-number.
Result<float> parse_float(std::string_view t) {
  std::string_view body = t;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (ascii_ieq(body, "inf") || ascii_ieq(body, "infinity"))
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  if (ascii_ieq(body, "nan")) return std::numeric_limits<float>::quiet_NaN();
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  bool ok = digits > 0;
  if (ok && i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    ok = exp_digits > 0;
  }
  if (!ok || i != body.size()) return fail("invalid float literal");
  float v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Too large rounds to infinity (refused later), too small to zero.
    double d = 0;
    std::from_chars(body.data(), body.data() + body.size(), d);
    v = std::fabs(d) > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
  }
  return negative ? -v : v;
}

Result<float> coordinate(Tokens& tokens) {
  auto t = tokens.next();
  if (!t) return fail("missing coordinate");
  auto v = parse_float(*t);
  if (!v) return v;
  if (!std::isfinite(*v)) return fail("non-finite coordinate");
  return v;
}

Result<std::int64_t> parse_index(std::string_view t) {
  auto bad = [](const char* why) { return std::unexpected(Error("invalid face index", Error(why))); };
  if (t.empty()) return bad("cannot parse integer from empty string");
  std::string_view digits = t;
  bool negative = digits[0] == '-';
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  if (digits.empty()) return bad("invalid digit found in string");
  for (char c : digits)
    if (c < '0' || c > '9') return bad("invalid digit found in string");
  std::int64_t v = 0;
  std::string_view parse = t[0] == '+' ? t.substr(1) : t;
  auto [end, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), v);
  if (ec != std::errc() || end != parse.data() + parse.size())
    return bad(negative ? "number too small to fit in target type" : "number too large to fit in target type");
  return v;
}

// The zero-based entry an index names in a list of `size` entries.
Result<std::size_t> resolve(std::int64_t index, std::size_t size) {
  if (index > 0 && static_cast<std::uint64_t>(index) <= size) return static_cast<std::size_t>(index - 1);
  if (index < 0 && index != std::numeric_limits<std::int64_t>::min() &&
      static_cast<std::uint64_t>(-index) <= size)
    return size - static_cast<std::size_t>(-index);
  return fail("face index out of range");
}

struct Corner {
  Vec3 position;
  std::optional<std::array<float, 2>> uv;
  std::optional<Vec3> normal;
};

struct Lists {
  std::vector<Vec3> positions;
  std::vector<std::array<float, 2>> uvs;
  std::vector<Vec3> normals;
};

Result<Corner> parse_corner(std::string_view token, const Lists& lists) {
  std::string_view parts[3];
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = token.find('/', start);
    if (count == 3) return fail("invalid face corner");
    parts[count++] = token.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  Corner c;
  auto p = parse_index(parts[0]);
  if (!p) return std::unexpected(p.error());
  auto pi = resolve(*p, lists.positions.size());
  if (!pi) return std::unexpected(pi.error());
  c.position = lists.positions[*pi];
  if (count > 1 && !parts[1].empty()) {
    auto t = parse_index(parts[1]);
    if (!t) return std::unexpected(t.error());
    auto ti = resolve(*t, lists.uvs.size());
    if (!ti) return std::unexpected(ti.error());
    c.uv = lists.uvs[*ti];
  }
  if (count > 2 && !parts[2].empty()) {
    auto n = parse_index(parts[2]);
    if (!n) return std::unexpected(n.error());
    auto ni = resolve(*n, lists.normals.size());
    if (!ni) return std::unexpected(ni.error());
    c.normal = lists.normals[*ni];
  }
  return c;
}

// Scale factor 1 / length, or nothing when it is not a positive finite number.
std::optional<float> unit_factor(Vec3 v) {
  float f = 1.0f / std::sqrt(dot(v, v));
  if (!(f > 0) || !std::isfinite(f)) return std::nullopt;
  return f;
}

Error too_many_vertices(std::uint64_t max_vertices) {
  return Error(fmt::format("the model places more vertices than the limit of {}", max_vertices));
}

Result<void> emit_triangle(const Corner& a, const Corner& b, const Corner& c, ObjMesh& out,
                           std::uint64_t max_vertices) {
  Vec3 face = cross(b.position - a.position, c.position - a.position);
  auto f = unit_factor(face);
  if (!f) return {};  // degenerate: dropped
  face = face * *f;
  if (out.vertices.size() + 3 > max_vertices) return std::unexpected(too_many_vertices(max_vertices));
  for (const Corner* k : {&a, &b, &c}) {
    if (out.vertices.size() >= std::numeric_limits<std::uint32_t>::max())
      return fail("out of range integral type conversion attempted");
    Vec3 n = face;
    if (k->normal)
      if (auto nf = unit_factor(*k->normal)) n = *k->normal * *nf;
    float u = 0, v = 0;
    if (k->uv) {
      u = (*k->uv)[0];
      v = 1.0f - (*k->uv)[1];
    }
    out.indices.push_back(static_cast<std::uint32_t>(out.vertices.size()));
    out.vertices.push_back({{k->position.x, k->position.y, k->position.z}, {n.x, n.y, n.z}, {u, v}});
  }
  return {};
}

Result<void> parse_line(std::string_view line, Lists& lists, ObjMesh& out,
                        std::uint64_t max_vertices) {
  if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  Tokens tokens{line};
  auto keyword = tokens.next();
  if (!keyword) return {};
  if (*keyword == "v" || *keyword == "vn") {
    Vec3 p;
    for (int k = 0; k < 3; ++k) {
      auto c = coordinate(tokens);
      if (!c) return std::unexpected(c.error());
      p[k] = *c;
    }
    (*keyword == "v" ? lists.positions : lists.normals).push_back(p);
  } else if (*keyword == "vt") {
    std::array<float, 2> t{};
    for (int k = 0; k < 2; ++k) {
      auto c = coordinate(tokens);
      if (!c) return std::unexpected(c.error());
      t[k] = *c;
    }
    lists.uvs.push_back(t);
  } else if (*keyword == "f") {
    // The fan (first, previous, next) is emitted as the corners come, so a long face
    // holds no list of them.
    std::optional<Corner> first, previous;
    std::size_t count = 0;
    while (auto token = tokens.next()) {
      auto c = parse_corner(*token, lists);
      if (!c) return std::unexpected(c.error());
      if (++count >= 3)
        if (auto e = emit_triangle(*first, *previous, *c, out, max_vertices); !e) return e;
      if (!first) first = *c;
      previous = *c;
    }
    if (count < 3) return fail("face needs at least three corners");
  }
  return {};
}

}  // namespace

namespace {

Result<ObjMesh> parse_obj_text(std::string_view text, std::uint64_t max_vertices) {
  ObjMesh out;
  Lists lists;
  std::size_t start = 0;
  std::size_t number = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    auto done = parse_line(line, lists, out, max_vertices);
    if (!done) return std::unexpected(std::move(done.error()).context(fmt::format("OBJ line {}", number)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (out.indices.empty()) return fail("OBJ contains no non-degenerate faces");
  return out;
}

}  // namespace

Result<ObjMesh> parse_obj(std::string_view text, std::uint64_t max_vertices) {
  // Within the limit a model can still ask for more memory than there is: that is this
  // file's failure, told like its other ones, never the end of the program drawing it.
  try {
    return parse_obj_text(text, max_vertices);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to read the OBJ");
  } catch (const std::length_error&) {
    return fail("not enough memory to read the OBJ");
  }
}

}  // namespace zub::render
