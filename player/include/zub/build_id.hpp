#pragma once
// The build id: 16 lowercase hexadecimal digits derived from the sources when the
// programs are built, the same in the editor and the player of one build.

#include <cstddef>
#include <string_view>

namespace zub {

// The 29-byte build-id line: a 13-byte marker, then the 16 digits. Defined once,
// in the generated build_id.cpp, so the line stands in an executable exactly once.
extern const char build_id_line[];

// The marker's length; the digits follow it. Kept as a number so that the
// marker text occurs nowhere else in the program.
inline constexpr std::size_t build_id_marker_length = 13;
inline constexpr std::size_t build_id_digits = 16;

inline std::string_view build_id() { return {build_id_line + build_id_marker_length, build_id_digits}; }

}  // namespace zub
