#pragma once
// The Terrain section body: the sculpt tools, the size and grid resolution (greyed on a
// stitched tile), the hill generator, the ground colours with their levels and the
// collider switch.
//
//   TerrainExtras extras{tool, radius, strength, hills, stitched, &state.controls};
//   terrain_section(copy, extras);  // the panel stores the copy when it differs

#include <cstdint>
#include <string>

#include "zub/editor/controls.hpp"
#include "zub/editor/inspector/inspector.hpp"
#include "zub/gamesys/components/terrain.hpp"

namespace zub::editor::inspector {

// "129 × 129".
std::string terrain_resolution_text(std::uint32_t resolution);
// Inside the open resolution drop-down: 33, 65, 129 and 257; a pick of another size
// sets it, the selected one changes nothing.
void terrain_resolution_list(std::uint32_t& resolution);
// "Left-drag to sculpt · Ctrl reverses the brush".
std::string sculpt_gesture_hint(const Controls& controls);

void terrain_section(gamesys::terrain::Terrain& copy, TerrainExtras& extras);

}  // namespace zub::editor::inspector
