#pragma once
// The realtime wire protocol: one binary WebSocket message is one batch, the plain
// concatenation of records, each starting with its kind byte. All numbers are
// little-endian. The client writes kinds 1, 3 and 6; the service sends 0x81 to 0x91.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/core/math.hpp"

namespace zub::realtime {

using Bytes = std::vector<std::uint8_t>;

// A transform record in decoded form: every part optional.
struct TransformUpdate {
  std::optional<Quat> rotation;
  std::optional<Vec3> position;
  std::optional<Vec3> scale;
  std::optional<Vec3> velocity;
  std::optional<Vec3> second;  // read and kept, never written by this client
  friend bool operator==(const TransformUpdate&, const TransformUpdate&) = default;
};

namespace transform_bit {
inline constexpr std::uint8_t position = 1, rotation = 2, scale = 4, velocity = 8, second = 16;
}

struct TypedValue {
  std::variant<std::monostate, bool, std::int32_t, double, std::string, Bytes> value;
  friend bool operator==(const TypedValue&, const TypedValue&) = default;
};

struct Descriptor {
  std::string a;
  std::uint64_t b = 0;
  std::string c, d;
  std::uint32_t e = 0;
  std::string f;
  friend bool operator==(const Descriptor&, const Descriptor&) = default;
};

enum class PresenceEvent : std::uint8_t { Joined = 1, Left = 2, Reconnected = 3 };
// "joined", "left", "reconnected".
std::string_view presence_word(PresenceEvent event);

// One struct per server record kind, in kind order (0x81 first).
struct Welcome {
  std::uint8_t version = 1;
  std::string scope;
  std::uint32_t client_id = 0;
  std::uint32_t a = 0, b = 0;
  std::uint16_t c = 0;
  std::uint32_t d = 0;
  std::optional<Descriptor> descriptor;
  std::uint64_t e = 0;
  friend bool operator==(const Welcome&, const Welcome&) = default;
};
struct ObjectSpawned {
  std::uint32_t object_id = 0, owner = 0;
  std::uint8_t flags = 0;
  std::string key;
  TransformUpdate transform;
  friend bool operator==(const ObjectSpawned&, const ObjectSpawned&) = default;
};
struct ObjectRemoved {
  std::uint32_t object_id = 0;
  friend bool operator==(const ObjectRemoved&, const ObjectRemoved&) = default;
};
struct ObjectState {
  std::uint32_t object_id = 0;
  TransformUpdate transform;
  friend bool operator==(const ObjectState&, const ObjectState&) = default;
};
struct Record85 {
  std::uint32_t a = 0;
  std::string name;
  TypedValue value;
  std::uint32_t b = 0;
  friend bool operator==(const Record85&, const Record85&) = default;
};
struct Record86 {
  std::uint32_t a = 0;
  std::string name;
  friend bool operator==(const Record86&, const Record86&) = default;
};
struct Record87 {
  std::uint32_t a = 0;
  std::string name;
  Bytes data;
  friend bool operator==(const Record87&, const Record87&) = default;
};
struct Presence {
  PresenceEvent event = PresenceEvent::Joined;
  std::uint32_t client_id = 0;
  std::string name;
  friend bool operator==(const Presence&, const Presence&) = default;
};
struct Record89 {
  std::uint32_t a = 0;
  friend bool operator==(const Record89&, const Record89&) = default;
};
struct Notice {
  std::uint16_t code = 0;
  std::string text;
  friend bool operator==(const Notice&, const Notice&) = default;
};
struct SpawnAccepted {
  std::uint16_t request_id = 0;
  std::uint32_t object_id = 0;
  friend bool operator==(const SpawnAccepted&, const SpawnAccepted&) = default;
};
struct Record8C {
  std::uint32_t a = 0;
  std::uint16_t b = 0, c = 0;
  std::string name;
  TypedValue value;
  std::uint32_t d = 0;
  std::uint64_t e = 0;
  friend bool operator==(const Record8C&, const Record8C&) = default;
};
struct OwnerChanged {
  std::uint32_t object_id = 0, new_owner = 0;
  friend bool operator==(const OwnerChanged&, const OwnerChanged&) = default;
};
struct Record8E {
  std::uint32_t a = 0;
  std::uint16_t number = 0;
  float fraction = 0;  // the u16 / 65535
  float factor = 0;    // the u8 * 0.0625
  friend bool operator==(const Record8E&, const Record8E&) = default;
};
struct Ready {
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Record90 {
  std::uint32_t a = 0;
  std::optional<Descriptor> descriptor;
  std::uint64_t b = 0;
  friend bool operator==(const Record90&, const Record90&) = default;
};
struct Record91 {
  std::uint16_t a = 0, b = 0;
  std::uint64_t value = 0;
  std::uint32_t c = 0;
  friend bool operator==(const Record91&, const Record91&) = default;
};

// Alternative i is the record of kind 0x81 + i.
using ServerRecord = std::variant<Welcome, ObjectSpawned, ObjectRemoved, ObjectState, Record85, Record86, Record87,
                                  Presence, Record89, Notice, SpawnAccepted, Record8C, OwnerChanged, Record8E, Ready,
                                  Record90, Record91>;

inline std::uint8_t record_kind(const ServerRecord& r) { return std::uint8_t(0x81 + r.index()); }

// ---- reading

// A read position over one message.
struct Cursor {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  bool at_end() const { return pos >= bytes.size(); }
};

// Every reader advances the cursor or fails with one of the protocol's texts
// ("message ends early", "bad utf-8", "unknown transform fields", "unknown value type N").
using ReadError = std::string;

bool read_u8(Cursor& c, std::uint8_t& out, ReadError& err);
bool read_u16(Cursor& c, std::uint16_t& out, ReadError& err);
bool read_u32(Cursor& c, std::uint32_t& out, ReadError& err);
bool read_u64(Cursor& c, std::uint64_t& out, ReadError& err);
bool read_f32(Cursor& c, float& out, ReadError& err);
bool read_str8(Cursor& c, std::string& out, ReadError& err);
bool read_str16(Cursor& c, std::string& out, ReadError& err);
bool read_blob16(Cursor& c, Bytes& out, ReadError& err);
bool read_cvec3(Cursor& c, Vec3& out, ReadError& err);
bool read_transform(Cursor& c, TransformUpdate& out, ReadError& err);
bool read_typed_value(Cursor& c, TypedValue& out, ReadError& err);
bool read_descriptor(Cursor& c, std::optional<Descriptor>& out, ReadError& err);

// Appends one record per record of the message, in order. On failure the records
// read before the bad one stay in `out` and the error text is returned.
std::optional<std::string> decode_server_message(std::span<const std::uint8_t> message, std::vector<ServerRecord>& out);

// The record at the cursor, for a reader that takes one record at a time. False at
// the end of the message, or on a fault, when `error` holds the text.
bool read_server_record(Cursor& c, ServerRecord& out, std::optional<std::string>& error);

// ---- writing (never fails; buffers grow)

void write_transform(Bytes& out, const TransformUpdate& t);
void write_spawn_request(Bytes& out, std::uint16_t request_id, std::uint8_t flags, std::string_view key,
                         const TransformUpdate& t);
void write_state_update(Bytes& out, std::uint32_t object_id, const TransformUpdate& t);
void write_position_report(Bytes& out, float x, float y, float z, float w);
// Server records, for the loopback test service and round-trip checks.
void write_server_record(Bytes& out, const ServerRecord& record);

// Client records as the service reads them.
struct SpawnRequest {
  std::uint16_t request_id = 0;
  std::uint8_t flags = 0;
  std::string key;
  TransformUpdate transform;
  friend bool operator==(const SpawnRequest&, const SpawnRequest&) = default;
};
struct StateUpdate {
  std::uint32_t object_id = 0;
  TransformUpdate transform;
  friend bool operator==(const StateUpdate&, const StateUpdate&) = default;
};
struct PositionReport {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(const PositionReport&, const PositionReport&) = default;
};
using ClientRecord = std::variant<SpawnRequest, StateUpdate, PositionReport>;
std::optional<std::string> decode_client_message(std::span<const std::uint8_t> message, std::vector<ClientRecord>& out);

// ---- encodings

// Smallest-three rotation word and its inverse.
std::uint32_t pack_rotation(Quat q);
Quat unpack_rotation(std::uint32_t word);
// round(v * 100) clamped to -32767..32767.
std::int16_t to_centi(float v);
// Longest prefix of at most 255 bytes that ends on a UTF-8 character boundary.
std::string_view cut_key(std::string_view key);
bool valid_utf8(std::string_view text);

// "world/" + world + "/sector/" + the normalised scene path.
std::string sector_scope_name(std::string_view world, std::string_view scene_path);
std::string world_scope_name(std::string_view world);

}  // namespace zub::realtime
