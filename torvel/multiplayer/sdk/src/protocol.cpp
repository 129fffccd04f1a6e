/*
 * Turns realtime records into bytes and back, little-endian, with one kind byte before each record
 * and several records to a message. Decoders pick a variant alternative from the kind byte, and
 * fields() walks its members with a Reader; write_server_record() walks the same list with a
 * Writer, so both directions share one layout. The client writers spell out their layout by hand
 * and must agree with fields(). Reading stops at the first error, while writers clamp or cut
 * values that do not fit. The end of the file holds the rotation, centi-unit, text and scope name
 * encodings.
 */
#include "zub/realtime/protocol.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace zub::realtime {

std::string_view presence_word(PresenceEvent event) {
  switch (event) {
    case PresenceEvent::Joined: return "joined";
    case PresenceEvent::Left: return "left";
    default: return "reconnected";
  }
}

// ---- primitives

namespace {

constexpr std::string_view kEndsEarly = "message ends early";

// Comparing n with the bytes left, not pos + n with the size, avoids overflow. It relies on pos
// never passing the end, which holds because readers advance only after this check.
bool need(Cursor& c, std::size_t n, ReadError& err) {
  if (c.bytes.size() - c.pos < n) {
    err = kEndsEarly;
    return false;
  }
  return true;
}

// Builds the value by shifts, so the host byte order does not matter: 34 12 reads as 0x1234. On
// failure neither the cursor nor out changes.
template <class T>
bool read_le(Cursor& c, T& out, ReadError& err) {
  if (!need(c, sizeof(T), err)) return false;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(c.bytes[c.pos + i]) << (8 * i);
  c.pos += sizeof(T);
  out = T(v);
  return true;
}

template <class T>
void write_le(Bytes& out, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(std::uint8_t(std::uint64_t(v) >> (8 * i)));
}

void write_f32(Bytes& out, float v) { write_le(out, std::bit_cast<std::uint32_t>(v)); }
void write_vec3(Bytes& out, Vec3 v) {
  write_f32(out, v.x);
  write_f32(out, v.y);
  write_f32(out, v.z);
}
// Two bytes per axis, negative values in two's complement: -1.5 becomes -150, or 0xFF6A, written
// as 6A FF.
void write_cvec3(Bytes& out, Vec3 v) {
  write_le(out, std::uint16_t(to_centi(v.x)));
  write_le(out, std::uint16_t(to_centi(v.y)));
  write_le(out, std::uint16_t(to_centi(v.z)));
}
// Cuts at 255 bytes, not at a character boundary. read_text() refuses half a character, so long
// text should be shortened beforehand, as write_spawn_request() does with cut_key().
void write_str8(Bytes& out, std::string_view s) {
  std::size_t n = std::min<std::size_t>(s.size(), 255);
  out.push_back(std::uint8_t(n));
  out.insert(out.end(), s.begin(), s.begin() + n);
}
void write_str16(Bytes& out, std::string_view s) {
  std::size_t n = std::min<std::size_t>(s.size(), 65535);
  write_le(out, std::uint16_t(n));
  out.insert(out.end(), s.begin(), s.begin() + n);
}
void write_blob16(Bytes& out, const Bytes& b) {
  std::size_t n = std::min<std::size_t>(b.size(), 65535);
  write_le(out, std::uint16_t(n));
  out.insert(out.end(), b.begin(), b.begin() + n);
}

bool read_vec3(Cursor& c, Vec3& v, ReadError& err) {
  return read_f32(c, v.x, err) && read_f32(c, v.y, err) && read_f32(c, v.z, err);
}

// Copies the text out only after its length and encoding have been checked; on failure out keeps
// its old value and the cursor stays at the start of the text.
bool read_text(Cursor& c, std::size_t n, std::string& out, ReadError& err) {
  if (!need(c, n, err)) return false;
  std::string_view s(reinterpret_cast<const char*>(c.bytes.data() + c.pos), n);
  if (!valid_utf8(s)) {
    err = "bad utf-8";
    return false;
  }
  out.assign(s);
  c.pos += n;
  return true;
}

}  // namespace

bool read_u8(Cursor& c, std::uint8_t& out, ReadError& err) { return read_le(c, out, err); }
bool read_u16(Cursor& c, std::uint16_t& out, ReadError& err) { return read_le(c, out, err); }
bool read_u32(Cursor& c, std::uint32_t& out, ReadError& err) { return read_le(c, out, err); }
bool read_u64(Cursor& c, std::uint64_t& out, ReadError& err) { return read_le(c, out, err); }
bool read_f32(Cursor& c, float& out, ReadError& err) {
  std::uint32_t bits = 0;
  if (!read_le(c, bits, err)) return false;
  out = std::bit_cast<float>(bits);
  return true;
}
bool read_str8(Cursor& c, std::string& out, ReadError& err) {
  std::uint8_t n = 0;
  return read_u8(c, n, err) && read_text(c, n, out, err);
}
bool read_str16(Cursor& c, std::string& out, ReadError& err) {
  std::uint16_t n = 0;
  return read_u16(c, n, err) && read_text(c, n, out, err);
}
bool read_blob16(Cursor& c, Bytes& out, ReadError& err) {
  std::uint16_t n = 0;
  if (!read_u16(c, n, err) || !need(c, n, err)) return false;
  out.assign(c.bytes.begin() + c.pos, c.bytes.begin() + c.pos + n);
  c.pos += n;
  return true;
}
bool read_cvec3(Cursor& c, Vec3& out, ReadError& err) {
  std::uint16_t v[3];
  for (auto& x : v)
    if (!read_u16(c, x, err)) return false;
  // The cast to a signed type brings the sign back: 0xFF6A is -150, which gives -1.5.
  out = {std::int16_t(v[0]) / 100.0f, std::int16_t(v[1]) / 100.0f, std::int16_t(v[2]) / 100.0f};
  return true;
}

// A mask byte says which fields follow, and they come in the fixed order used here and in
// write_transform(). After a failure out may be partly filled.
bool read_transform(Cursor& c, TransformUpdate& out, ReadError& err) {
  std::uint8_t mask = 0;
  if (!read_u8(c, mask, err)) return false;
  // Only the low five bits are known. A field behind a higher bit has no known size, so nothing
  // after it could be found.
  if (mask >= 32) {
    err = "unknown transform fields";
    return false;
  }
  // Clears values left from an earlier read, so that a field absent from the mask ends up empty.
  out = {};
  if (mask & transform_bit::position) {
    if (!read_vec3(c, out.position.emplace(), err)) return false;
  }
  if (mask & transform_bit::rotation) {
    std::uint32_t word = 0;
    if (!read_u32(c, word, err)) return false;
    out.rotation = unpack_rotation(word);
  }
  if (mask & transform_bit::scale) {
    if (!read_vec3(c, out.scale.emplace(), err)) return false;
  }
  if (mask & transform_bit::velocity) {
    if (!read_cvec3(c, out.velocity.emplace(), err)) return false;
  }
  if (mask & transform_bit::second) {
    if (!read_cvec3(c, out.second.emplace(), err)) return false;
  }
  return true;
}

// The tag byte selects the type. Null and the two booleans are complete with the tag; the other
// types have a body. The numbers must match those chosen in Writer::typed().
bool read_typed_value(Cursor& c, TypedValue& out, ReadError& err) {
  std::uint8_t tag = 0;
  if (!read_u8(c, tag, err)) return false;
  switch (tag) {
    case 0: out.value = std::monostate{}; return true;
    case 1: out.value = false; return true;
    case 2: out.value = true; return true;
    case 3: {
      std::uint64_t bits = 0;
      if (!read_u64(c, bits, err)) return false;
      out.value = std::bit_cast<double>(bits);
      return true;
    }
    case 4: {
      std::uint32_t v = 0;
      if (!read_u32(c, v, err)) return false;
      // Read unsigned and then cast, so FF FF FF FF becomes -1.
      out.value = std::int32_t(v);
      return true;
    }
    case 5: return read_str16(c, out.value.emplace<std::string>(), err);
    case 6: return read_blob16(c, out.value.emplace<Bytes>(), err);
    default: err = fmt::format("unknown value type {}", tag); return false;
  }
}

bool read_descriptor(Cursor& c, std::optional<Descriptor>& out, ReadError& err) {
  std::uint8_t present = 0;
  if (!read_u8(c, present, err)) return false;
  out.reset();
  // Any value but zero counts as present; the writer uses 1.
  if (present == 0) return true;
  Descriptor& d = out.emplace();
  return read_str8(c, d.a, err) && read_u64(c, d.b, err) && read_str8(c, d.c, err) && read_str8(c, d.d, err) &&
         read_u32(c, d.e, err) && read_str8(c, d.f, err);
}

// Empty optionals cost only their zero bit in the mask. With a position alone the result is 1 + 12
// = 13 bytes; a rotation alone takes 1 + 4 = 5.
void write_transform(Bytes& out, const TransformUpdate& t) {
  std::uint8_t mask = (t.position ? transform_bit::position : 0) | (t.rotation ? transform_bit::rotation : 0) |
                      (t.scale ? transform_bit::scale : 0) | (t.velocity ? transform_bit::velocity : 0) |
                      (t.second ? transform_bit::second : 0);
  out.push_back(mask);
  if (t.position) write_vec3(out, *t.position);
  if (t.rotation) write_le(out, pack_rotation(*t.rotation));
  if (t.scale) write_vec3(out, *t.scale);
  if (t.velocity) write_cvec3(out, *t.velocity);
  if (t.second) write_cvec3(out, *t.second);
}

// ---- records: one field list per kind, walked by the reader and by the writer

namespace {

// Chains reads without a test after each one. Once a read fails, ok stays false and the later
// steps do nothing, so err keeps the first error and the cursor moves no further.
struct Reader {
  Cursor& c;
  ReadError& err;
  bool ok = true;
  template <class T>
  Reader& num(T& v) {
    if (ok) ok = read_le(c, v, err);
    return *this;
  }
  Reader& f32(float& v) {
    if (ok) ok = read_f32(c, v, err);
    return *this;
  }
  Reader& str8(std::string& v) {
    if (ok) ok = read_str8(c, v, err);
    return *this;
  }
  Reader& str16(std::string& v) {
    if (ok) ok = read_str16(c, v, err);
    return *this;
  }
  Reader& blob16(Bytes& v) {
    if (ok) ok = read_blob16(c, v, err);
    return *this;
  }
  Reader& transform(TransformUpdate& v) {
    if (ok) ok = read_transform(c, v, err);
    return *this;
  }
  Reader& typed(TypedValue& v) {
    if (ok) ok = read_typed_value(c, v, err);
    return *this;
  }
  Reader& descriptor(std::optional<Descriptor>& v) {
    if (ok) ok = read_descriptor(c, v, err);
    return *this;
  }
  Reader& version(std::uint8_t& v) {
    if (ok) ok = read_u8(c, v, err);
    // The version leads the Welcome record, so with any other number the rest of the record, whose
    // layout may differ, is not parsed.
    if (ok && v != 1) {
      err = fmt::format("scope speaks protocol {}", v);
      ok = false;
    }
    return *this;
  }
  Reader& presence(PresenceEvent& v) {
    std::uint8_t b = 0;
    if (ok) ok = read_u8(c, b, err);
    // Bytes other than 1 and 2 are not refused; they all read as Reconnected.
    if (ok) v = b == 1 ? PresenceEvent::Joined : b == 2 ? PresenceEvent::Left : PresenceEvent::Reconnected;
    return *this;
  }
  Reader& fraction(float& v) {
    std::uint16_t n = 0;
    if (ok) ok = read_u16(c, n, err);
    // Maps 0 to 65535 onto 0 to 1: 65535 gives 1 and 13107 gives 0.2.
    if (ok) v = float(n / 65535.0);
    return *this;
  }
  Reader& factor(float& v) {
    std::uint8_t n = 0;
    if (ok) ok = read_u8(c, n, err);
    // Steps of one sixteenth: 16 gives 1.0, and the largest byte, 255, gives 15.9375.
    if (ok) v = float(n) * 0.0625f;
    return *this;
  }
};

// Mirrors the method names of Reader so that fields() can drive either one. It takes const
// references because the records being written are const, and it has no failure state.
struct Writer {
  Bytes& out;
  template <class T>
  Writer& num(const T& v) {
    write_le(out, v);
    return *this;
  }
  Writer& f32(const float& v) {
    write_f32(out, v);
    return *this;
  }
  Writer& str8(const std::string& v) {
    write_str8(out, v);
    return *this;
  }
  Writer& str16(const std::string& v) {
    write_str16(out, v);
    return *this;
  }
  Writer& blob16(const Bytes& v) {
    write_blob16(out, v);
    return *this;
  }
  Writer& transform(const TransformUpdate& v) {
    write_transform(out, v);
    return *this;
  }
  Writer& typed(const TypedValue& v) {
    out.push_back(std::uint8_t(std::visit(
        [](const auto& x) -> int {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, std::monostate>) return 0;
          else if constexpr (std::is_same_v<X, bool>) return x ? 2 : 1;
          else if constexpr (std::is_same_v<X, double>) return 3;
          else if constexpr (std::is_same_v<X, std::int32_t>) return 4;
          else if constexpr (std::is_same_v<X, std::string>) return 5;
          else return 6;
        },
        v.value)));
    // At most one of these four matches. For null and booleans none does, as their tag already
    // says everything.
    if (auto* d = std::get_if<double>(&v.value)) write_le(out, std::bit_cast<std::uint64_t>(*d));
    if (auto* i = std::get_if<std::int32_t>(&v.value)) write_le(out, std::uint32_t(*i));
    if (auto* s = std::get_if<std::string>(&v.value)) write_str16(out, *s);
    if (auto* b = std::get_if<Bytes>(&v.value)) write_blob16(out, *b);
    return *this;
  }
  Writer& descriptor(const std::optional<Descriptor>& v) {
    out.push_back(v ? 1 : 0);
    if (v) str8(v->a).num(v->b).str8(v->c).str8(v->d).num(v->e).str8(v->f);
    return *this;
  }
  Writer& version(const std::uint8_t& v) { return num(v); }
  Writer& presence(const PresenceEvent& v) { return num(std::uint8_t(v)); }
  // Clamped before scaling, so the result fits 16 bits: 0.5 becomes 32768, and 1.7 is sent as
  // 65535.
  Writer& fraction(const float& v) { return num(std::uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0))); }
  // Rounds to the nearest sixteenth: 1.0 becomes 16, while 20.0 would be 320 and is held at 255.
  Writer& factor(const float& v) { return num(std::uint8_t(std::clamp(std::lround(v / 0.0625f), 0L, 255L))); }
};

// The order of the calls is the wire layout, so moving a field changes the format for both
// directions. A type without a branch here would compile and carry no bytes, so each new record
// kind needs its own.
template <class IO, class R>
void fields(IO& io, R& r) {
  using T = std::remove_const_t<R>;
  if constexpr (std::is_same_v<T, Welcome>)
    io.version(r.version).str8(r.scope).num(r.client_id).num(r.a).num(r.b).num(r.c).num(r.d).descriptor(r.descriptor).num(r.e);
  else if constexpr (std::is_same_v<T, ObjectSpawned>)
    io.num(r.object_id).num(r.owner).num(r.flags).str8(r.key).transform(r.transform);
  else if constexpr (std::is_same_v<T, ObjectRemoved>) io.num(r.object_id);
  else if constexpr (std::is_same_v<T, ObjectState>) io.num(r.object_id).transform(r.transform);
  else if constexpr (std::is_same_v<T, Record85>) io.num(r.a).str8(r.name).typed(r.value).num(r.b);
  else if constexpr (std::is_same_v<T, Record86>) io.num(r.a).str8(r.name);
  else if constexpr (std::is_same_v<T, Record87>) io.num(r.a).str8(r.name).blob16(r.data);
  else if constexpr (std::is_same_v<T, Presence>) io.presence(r.event).num(r.client_id).str8(r.name);
  else if constexpr (std::is_same_v<T, Record89>) io.num(r.a);
  else if constexpr (std::is_same_v<T, Notice>) io.num(r.code).str16(r.text);
  else if constexpr (std::is_same_v<T, SpawnAccepted>) io.num(r.request_id).num(r.object_id);
  else if constexpr (std::is_same_v<T, Record8C>)
    io.num(r.a).num(r.b).num(r.c).str8(r.name).typed(r.value).num(r.d).num(r.e);
  else if constexpr (std::is_same_v<T, OwnerChanged>) io.num(r.object_id).num(r.new_owner);
  else if constexpr (std::is_same_v<T, Record8E>) io.num(r.a).num(r.number).fraction(r.fraction).factor(r.factor);
  else if constexpr (std::is_same_v<T, Ready>) (void)io;
  else if constexpr (std::is_same_v<T, Record90>) io.num(r.a).descriptor(r.descriptor).num(r.b);
  else if constexpr (std::is_same_v<T, Record91>) io.num(r.a).num(r.b).num(r.value).num(r.c);
  else if constexpr (std::is_same_v<T, SpawnRequest>)
    io.num(r.request_id).num(r.flags).str8(r.key).transform(r.transform);
  else if constexpr (std::is_same_v<T, StateUpdate>) io.num(r.object_id).transform(r.transform);
  else if constexpr (std::is_same_v<T, PositionReport>) io.f32(r.x).f32(r.y).f32(r.z).f32(r.w);
}

// Turns a run-time index into a compile-time alternative: the fold compares the index with every
// I, and the match replaces out with a fresh record and reads its fields. An index outside the
// range leaves done false.
template <class Variant, std::size_t... I>
bool read_alternative(std::size_t index, Reader& rd, Variant& out, std::index_sequence<I...>) {
  bool done = false;
  ((index == I ? (fields(rd, out.template emplace<I>()), done = true) : false), ...);
  return done && rd.ok;
}

}  // namespace

// Returns false in two cases that the caller tells apart by error: it stays unset when the bytes
// have run out and is filled when a record is bad.
bool read_server_record(Cursor& c, ServerRecord& out, std::optional<std::string>& error) {
  if (c.at_end()) return false;
  std::uint8_t kind = c.bytes[c.pos++];
  if (kind < 0x81 || kind > 0x91) {
    error = fmt::format("unknown message type {:#x}", kind);
    return false;
  }
  ReadError err;
  Reader rd{c, err};
  // Kinds follow the order of the alternatives in ServerRecord: 0x81 is index 0, 0x8A is 9 and
  // 0x91 is 16. Reordering the variant would change what each kind byte means.
  if (!read_alternative(kind - 0x81, rd, out, std::make_index_sequence<std::variant_size_v<ServerRecord>>{})) {
    error = std::move(err);
    return false;
  }
  return true;
}

// Appends to out without clearing it. Records decoded before an error stay there, so a caller that
// wants all or nothing must check the result first.
std::optional<std::string> decode_server_message(std::span<const std::uint8_t> message, std::vector<ServerRecord>& out) {
  Cursor c{message, 0};
  std::optional<std::string> error;
  ServerRecord rec;
  while (read_server_record(c, rec, error)) out.push_back(std::move(rec));
  return error;
}

std::optional<std::string> decode_client_message(std::span<const std::uint8_t> message, std::vector<ClientRecord>& out) {
  Cursor c{message, 0};
  ReadError err;
  while (!c.at_end()) {
    std::uint8_t kind = c.bytes[c.pos++];
    // Client kinds have gaps, so they are mapped by hand to the alternatives of ClientRecord; 99
    // marks an unknown kind.
    std::size_t index = kind == 1 ? 0 : kind == 3 ? 1 : kind == 6 ? 2 : 99;
    if (index == 99) return fmt::format("unknown message type {:#x}", kind);
    Reader rd{c, err};
    ClientRecord rec;
    if (!read_alternative(index, rd, rec, std::make_index_sequence<3>{})) return err;
    out.push_back(std::move(rec));
  }
  return std::nullopt;
}

void write_server_record(Bytes& out, const ServerRecord& record) {
  out.push_back(record_kind(record));
  Writer w{out};
  std::visit([&](const auto& r) { fields(w, r); }, record);
}

// The layout repeats the SpawnRequest branch of fields() after the kind byte 1, so a change to one
// needs the same change in the other.
void write_spawn_request(Bytes& out, std::uint16_t request_id, std::uint8_t flags, std::string_view key,
                         const TransformUpdate& t) {
  out.push_back(1);
  write_le(out, request_id);
  out.push_back(flags);
  // cut_key() runs first so that a long key loses whole characters, not part of one.
  write_str8(out, cut_key(key));
  write_transform(out, t);
}

void write_state_update(Bytes& out, std::uint32_t object_id, const TransformUpdate& t) {
  out.push_back(3);
  write_le(out, object_id);
  write_transform(out, t);
}

// Always 17 bytes: the kind and four full floats.
void write_position_report(Bytes& out, float x, float y, float z, float w) {
  out.push_back(6);
  write_f32(out, x);
  write_f32(out, y);
  write_f32(out, z);
  write_f32(out, w);
}

// ---- encodings

namespace {
constexpr float kHalfRoot = 0.70710677f;
constexpr float kRoot = 1.4142135f;
}  // namespace

// Packs a rotation into 32 bits: two bits name the largest component, and the other three take 10
// bits each. In a unit quaternion those three lie within plus or minus 0.7071, the range that is
// scaled to 0 to 1023. For (0, 0, 0, 1) the index is 3 and each of the others gives 511.5, rounded
// to 512, so the word is 0xE0080200.
std::uint32_t pack_rotation(Quat q) {
  float c[4] = {q.x, q.y, q.z, q.w};
  float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
  // A zero, infinite or NaN length is not divided by; the clamps below still bring each slot into
  // range.
  if (len > 0 && std::isfinite(len))
    for (float& v : c) v /= len;
  int big = 0;
  for (int i = 1; i < 4; ++i)
    if (std::fabs(c[i]) > std::fabs(c[big])) big = i;
  // q and -q are the same rotation. Making the dropped component positive lets unpack_rotation()
  // take the positive root without storing a sign.
  if (c[big] < 0)
    for (float& v : c) v = -v;
  std::uint32_t word = std::uint32_t(big) << 30;
  int shift = 20;
  for (int i = 0; i < 4; ++i) {
    if (i == big) continue;
    float q10 = std::round((c[i] + kHalfRoot) / kRoot * 1023.0f);
    // Both limits apply before the cast, since converting a negative, NaN or too large float to an
    // unsigned integer is undefined.
    if (!(q10 >= 0)) q10 = 0;  // also NaN
    if (q10 > 1023) q10 = 1023;
    word |= std::uint32_t(q10) << shift;
    shift -= 10;
  }
  return word;
}

// Rebuilds the dropped component from the unit length. The result is close, not exact: a stored
// 512 comes back as about 0.0007 where 0 went in.
Quat unpack_rotation(std::uint32_t word) {
  int big = int(word >> 30);
  float stored[3] = {float((word >> 20) & 1023), float((word >> 10) & 1023), float(word & 1023)};
  float sum = 0;
  for (float& s : stored) {
    s = (s / 1023.0f * 2.0f) * kHalfRoot - kHalfRoot;
    sum += s * s;
  }
  float c[4];
  int k = 0;
  // Three slots at their extremes sum to about 1.5, so the difference is held at zero to keep the
  // root from becoming NaN.
  for (int i = 0; i < 4; ++i) c[i] = i == big ? std::sqrt(std::max(0.0f, 1.0f - sum)) : stored[k++];
  // Rescales such words to unit length. The length cannot be zero, since the squares add up to
  // about 1 or more.
  float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
  return {c[0] / len, c[1] / len, c[2] / len, c[3] / len};
}

// Hundredths in 16 bits: 1.234 becomes 123. Larger values, infinities included, stop at plus or
// minus 327.67, and NaN becomes 0 because it cannot be cast.
std::int16_t to_centi(float v) {
  float r = std::round(v * 100.0f);
  if (std::isnan(r)) return 0;
  return std::int16_t(std::clamp(r, -32767.0f, 32767.0f));
}

std::string_view cut_key(std::string_view key) {
  if (key.size() <= 255) return key;
  // key[n] is the first byte to be dropped. While it is a continuation byte the cut would split a
  // character, so it moves back: 254 ASCII letters and a two-byte character are cut to 254 bytes.
  std::size_t n = 255;
  while (n > 0 && (std::uint8_t(key[n]) & 0xC0) == 0x80) --n;
  return key.substr(0, n);
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint8_t b = std::uint8_t(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    std::uint32_t cp;
    if ((b & 0xE0) == 0xC0) n = 1, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 2, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 3, cp = b & 0x07;
    else return false;
    // The lead byte and its n continuation bytes must all be there, which keeps the loop below
    // inside the string.
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      std::uint8_t t = std::uint8_t(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Indexed by the number of continuation bytes, this gives the smallest code point allowed in
    // that length. C0 80 decodes to 0, below 0x80, and is refused; surrogates such as ED A0 80 =
    // 0xD800 are refused too.
    constexpr std::uint32_t min[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::string world_scope_name(std::string_view world) { return fmt::format("world/{}", world); }

// Makes a scope name from a scene path: world w and ./Maps/Old Town.zscene give
// world/w/sector/maps/old-town. The world is inserted unchanged. Different paths can give the same
// name, as a space and a dash both end up as a dash.
std::string sector_scope_name(std::string_view world, std::string_view scene_path) {
  std::string_view p = scene_path;
  while (p.starts_with("./")) p.remove_prefix(2);
  while (p.ends_with(".zscene")) p.remove_suffix(7);
  std::string out;
  for (std::size_t i = 0; i < p.size();) {
    std::uint8_t b = std::uint8_t(p[i]);
    if (b >= 0x80) {
      // One dash per character: skip the continuation bytes.
      std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
      // With a character cut short at the end, i can pass the size; the loop condition then ends
      // the loop.
      i += n;
      out += '-';
      continue;
    }
    char ch = char(b);
    if (ch == '\\') ch = '/';
    // Runs after the suffix has been removed, so .ZSCENE in capitals is not stripped and ends as
    // -zscene.
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    bool keep = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '/' || ch == '_';
    out += keep ? ch : '-';
    ++i;
  }
  return fmt::format("world/{}/sector/{}", world, out);
}

}  // namespace zub::realtime
