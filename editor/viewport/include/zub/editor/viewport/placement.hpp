#pragma once
// Where a new or dropped object lands: the ground point under the pointer, the
// Plane and Terrain lowering, and the labels of the add-object menu.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::viewport {

// The editor camera's pointer ray meets the ground (y = 0 in 3D, raised by 0.5;
// z = 0 in 2D) within 500 units, else the point 6 units along the ray.
Vec3 placement_point(const EditorCamera& camera, const Rect& view, Vec2 pointer);
Vec3 placement_point(const EditorState& state, const EditorUi& ui, Vec2 pointer);

inline constexpr std::uint8_t kind_plane = 2;
inline constexpr std::uint8_t kind_empty = 7;
inline constexpr std::uint8_t kind_sprite = 9;
inline constexpr std::uint8_t kind_camera = 10;
inline constexpr std::uint8_t kind_light = 12;
inline constexpr std::uint8_t kind_terrain = 13;
inline constexpr std::uint8_t kind_sound = 14;

// Where the object of that kind stands for a placement point: a Plane or a Terrain
// sits 0.5 lower in 3D, on the ground a placed Cube stands on.
Vec3 placed_position(Vec3 point, std::uint8_t kind, bool is_2d);

// "Cube", "Camera (2D)", ...; empty for a value that is no kind.
std::string_view placement_kind_label(std::uint8_t kind);
// The add-object menu in its order: Empty, Cube, Sphere, Pyramid, Plane, ...
inline constexpr std::array<std::uint8_t, 14> add_menu_kinds = {7, 0, 1, 6, 2, 4, 5, 3, 9, 10, 11, 12, 13, 14};

}  // namespace zub::editor::viewport
