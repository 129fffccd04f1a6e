#include "zub/editor/viewport/collider_outlines.hpp"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <numbers>

#include "zub/ecs/changes_of.hpp"
#include "zub/editor/ui/kept_layer.hpp"
#include "zub/editor/ui/kept_value.hpp"
#include "zub/editor/viewport/path_sketch.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::viewport {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
using namespace gamesys::physics;

struct Frame {
  Vec3 centre;
  Quat rotation;
  Vec3 at(Vec3 local) const { return centre + rotate(rotation, local); }
};

float column_length(const Mat4& m, int c) { return length(Vec3{m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}); }

// A circle of 33 points (θ over a full turn) through axes u and v about an offset.
std::vector<Vec3> circle(const Frame& f, Vec3 offset, Vec3 u, Vec3 v, float r) {
  std::vector<Vec3> out;
  for (int i = 0; i <= 32; ++i) {
    float t = float(i) / 32.0f * 2.0f * pi;
    out.push_back(f.at(offset + u * (r * std::cos(t)) + v * (r * std::sin(t))));
  }
  return out;
}

void rings_and_sides(std::vector<std::vector<Vec3>>& out, const Frame& f, float r, float h) {
  const Vec3 x{1, 0, 0}, z{0, 0, 1};
  out.push_back(circle(f, {0, -h, 0}, x, z, r));
  out.push_back(circle(f, {0, h, 0}, x, z, r));
  for (auto [sx, sz] : {std::pair{r, 0.0f}, {-r, 0.0f}, {0.0f, r}, {0.0f, -r}})
    out.push_back({f.at({sx, -h, sz}), f.at({sx, h, sz})});
}

}  // namespace

std::vector<std::vector<Vec3>> collider_outline(const Collider& c, const Mat4& m) {
  const float sx = column_length(m, 0), sy = column_length(m, 1), sz = column_length(m, 2);
  const Quat rotation = scene::transform_from_matrix(m).rotation;
  const Frame base{translation_of(m), rotation};
  const Frame f{base.at({c.offset.x * sx, c.offset.y * sy, c.offset.z * sz}), rotation};
  std::vector<std::vector<Vec3>> out;
  if (auto* box = std::get_if<BoxShape>(&c.shape)) {
    Vec3 h = Vec3{box->size.x * sx, box->size.y * sy, box->size.z * sz} * 0.5f;
    constexpr int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    auto corner = [&](int b) { return f.at({b & 1 ? h.x : -h.x, b & 2 ? h.y : -h.y, b & 4 ? h.z : -h.z}); };
    for (auto [i, j] : edges) out.push_back({corner(i), corner(j)});
  } else if (auto* sphere = std::get_if<SphereShape>(&c.shape)) {
    float r = sphere->radius * std::max({sx, sy, sz});
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    out.push_back(circle(f, {}, y, z, r));
    out.push_back(circle(f, {}, x, z, r));
    out.push_back(circle(f, {}, x, y, r));
  } else if (auto* cylinder = std::get_if<CylinderShape>(&c.shape)) {
    rings_and_sides(out, f, cylinder->radius * std::max(sx, sz), cylinder->height * sy / 2);
  } else if (auto* capsule = std::get_if<CapsuleShape>(&c.shape)) {
    float r = capsule->radius * std::max(sx, sz);
    float h = std::max(capsule->height * sy / 2 - r, 0.0f);
    rings_and_sides(out, f, r, h);
    for (float sign : {-1.0f, 1.0f}) {
      std::vector<Vec3> xy, zy;
      for (int i = 0; i <= 16; ++i) {
        float t = float(i) / 16.0f * pi;
        float y = sign * (h + r * std::sin(t));
        xy.push_back(f.at({r * std::cos(t), y, 0}));
        zy.push_back(f.at({0, y, r * std::cos(t)}));
      }
      out.push_back(std::move(xy));
      out.push_back(std::move(zy));
    }
  }
  return out;
}

namespace {

// Every collider's outline in the world, made when a collider or a world matrix
// changed, with its bounds; and groups of neighbouring outlines with theirs, so that
// a frame looks only at the groups in sight.
struct OutlineEntry {
  Entity entity;
  bool trigger = false;
  Vec3 lo, hi;
  std::vector<std::vector<Vec3>> lines;
};
struct OutlineGroup {
  Vec3 lo, hi;
  std::vector<std::uint32_t> members;  // into `entries`, ascending
};
struct OutlineCache {
  const World* world = nullptr;
  std::uint64_t serial = 0, colliders = 0, transforms = 0, entities = 0;
  std::uint64_t generation = 0;  // one more with every rebuild
  std::vector<OutlineEntry> entries;  // in the order the outlines are drawn
  std::vector<OutlineGroup> groups;
  std::vector<std::uint32_t> unbounded;  // outlines with a point that is not finite
};

constexpr std::size_t group_size = 64;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Spreads the low 10 bits of v to every third bit.
std::uint32_t spread_bits(std::uint32_t v) {
  v &= 0x3ff;
  v = (v | (v << 16)) & 0x030000ff;
  v = (v | (v << 8)) & 0x0300f00f;
  v = (v | (v << 4)) & 0x030c30c3;
  v = (v | (v << 2)) & 0x09249249;
  return v;
}

void rebuild(OutlineCache& c, const World& w) {
  c.entries.clear();
  c.groups.clear();
  c.unbounded.clear();
  std::vector<std::uint32_t> bounded;
  Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (Entity e : w.entities_with<Collider>()) {
    auto g = w.get<scene::GlobalTransform>(e);
    if (!g) continue;
    const Collider& collider = *w.get<Collider>(e);
    OutlineEntry entry{e, collider.trigger, {INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY},
                       collider_outline(collider, g->matrix)};
    bool all_finite = true;
    for (const auto& line : entry.lines)
      for (Vec3 p : line) {
        all_finite = all_finite && finite(p);
        entry.lo = {std::min(entry.lo.x, p.x), std::min(entry.lo.y, p.y), std::min(entry.lo.z, p.z)};
        entry.hi = {std::max(entry.hi.x, p.x), std::max(entry.hi.y, p.y), std::max(entry.hi.z, p.z)};
      }
    const auto index = static_cast<std::uint32_t>(c.entries.size());
    if (entry.lines.empty()) continue;
    if (!all_finite) {
      c.unbounded.push_back(index);
    } else {
      bounded.push_back(index);
      lo = {std::min(lo.x, entry.lo.x), std::min(lo.y, entry.lo.y), std::min(lo.z, entry.lo.z)};
      hi = {std::max(hi.x, entry.hi.x), std::max(hi.y, entry.hi.y), std::max(hi.z, entry.hi.z)};
    }
    c.entries.push_back(std::move(entry));
  }
  // Neighbours by the Morton order of their centres.
  auto code = [&](std::uint32_t i) {
    const OutlineEntry& e = c.entries[i];
    auto cell = [](float v, float a, float b) {
      const float t = b > a ? (v - a) / (b - a) : 0.0f;
      return spread_bits(static_cast<std::uint32_t>(std::clamp(t, 0.0f, 1.0f) * 1023.0f));
    };
    return cell((e.lo.x + e.hi.x) * 0.5f, lo.x, hi.x) | cell((e.lo.y + e.hi.y) * 0.5f, lo.y, hi.y) << 1 |
           cell((e.lo.z + e.hi.z) * 0.5f, lo.z, hi.z) << 2;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
  order.reserve(bounded.size());
  for (std::uint32_t i : bounded) order.push_back({code(i), i});
  std::sort(order.begin(), order.end());
  for (std::size_t at = 0; at < order.size(); at += group_size) {
    OutlineGroup& g = c.groups.emplace_back();
    g.lo = {INFINITY, INFINITY, INFINITY};
    g.hi = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t k = at; k < std::min(at + group_size, order.size()); ++k) {
      const OutlineEntry& e = c.entries[order[k].second];
      g.members.push_back(order[k].second);
      g.lo = {std::min(g.lo.x, e.lo.x), std::min(g.lo.y, e.lo.y), std::min(g.lo.z, e.lo.z)};
      g.hi = {std::max(g.hi.x, e.hi.x), std::max(g.hi.y, e.hi.y), std::max(g.hi.z, e.hi.z)};
    }
    std::sort(g.members.begin(), g.members.end());
  }
}

OutlineCache& outline_cache(const EditorState& state) {
  static const ImGuiID cache_id = ui::make_id("collider_outline_cache", std::string_view{});
  const World& w = state.world();
  OutlineCache& c = ui::kept_value<OutlineCache>(cache_id);
  const std::uint64_t colliders = ecs::changes_of<Collider>(w), transforms = ecs::changes_of<scene::GlobalTransform>(w);
  if (c.world != &w || c.serial != state.world_serial || c.colliders != colliders || c.transforms != transforms ||
      c.entities != w.entity_count()) {
    rebuild(c, w);
    c.world = &w;
    c.serial = state.world_serial;
    c.colliders = colliders;
    c.transforms = transforms;
    c.entities = w.entity_count();
    c.generation += 1;
  }
  return c;
}

// True when every point of the box lies beyond one side of the view (with a margin of
// a few pixels for the width of the lines) or where no point is projected: none of
// its lines can then show inside the view.
bool box_out_of_view(const Mat4& m, const UiRect& rect, Vec3 lo, Vec3 hi) {
  const float mx = 8.0f / std::max(rect.max.x - rect.min.x, 1.0f), my = 8.0f / std::max(rect.max.y - rect.min.y, 1.0f);
  unsigned outside = 0x7f;
  for (int b = 0; b < 8 && outside; ++b) {
    const Vec3 p{b & 1 ? hi.x : lo.x, b & 2 ? hi.y : lo.y, b & 4 ? hi.z : lo.z};
    const float cx = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
    const float cy = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
    const float cz = m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14];
    const float cw = m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15];
    unsigned here = 0;
    if (cx < -cw * (1 + mx)) here |= 1;
    if (cx > cw * (1 + mx)) here |= 2;
    if (cy < -cw * (1 + my)) here |= 4;
    if (cy > cw * (1 + my)) here |= 8;
    if (cw <= 0.0001f) here |= 16;
    if (cz < 0) here |= 32;
    if (cz > cw) here |= 64;
    outside &= here;
  }
  return outside != 0;
}

}  // namespace

void draw_collider_outlines(ImDrawList& dl, const EditorState& state, const ViewContext& v, bool light) {
  const World& w = state.world();
  auto colour_of = [&](bool trigger, bool selected) {
    ImU32 c = trigger ? (light ? IM_COL32(192, 128, 0, 255) : IM_COL32(255, 208, 138, 255))
                      : (light ? IM_COL32(18, 154, 98, 255) : IM_COL32(138, 240, 192, 255));
    return selected ? c : faded(c, 0.4f);
  };
  if (!state.show_colliders) {
    if (!state.selected || !w.is_alive(*state.selected)) return;
    auto collider = w.get<Collider>(*state.selected);
    auto g = w.get<scene::GlobalTransform>(*state.selected);
    if (!collider || !g) return;
    for (const auto& line : collider_outline(*collider, g->matrix))
      draw_world_polyline(dl, v, line, colour_of(collider->trigger, true), 1.5f);
    return;
  }
  const OutlineCache& c = outline_cache(state);
  // The outlines in sight as drawn last time, while nothing they are drawn from changed:
  // an idle frame does not look at them.
  static const ImGuiID layer_id = ui::make_id("collider_outline_layer", std::string_view{});
  ui::KeptLayer& layer = ui::kept_value<ui::KeptLayer>(layer_id);
  ui::KeptLayer::Key key;
  key.add(&c).add(c.generation).add(state.selected.has_value()).add(state.selected.value_or(Entity{}));
  key.add(light).add(v.view_proj).add(v.rect);
  layer.draw(dl, std::move(key), [&](ImDrawList& out) {
    std::vector<std::uint32_t> shown = c.unbounded;
    for (const OutlineGroup& g : c.groups) {
      if (box_out_of_view(v.view_proj, v.rect, g.lo, g.hi)) continue;
      for (std::uint32_t i : g.members)
        if (!box_out_of_view(v.view_proj, v.rect, c.entries[i].lo, c.entries[i].hi)) shown.push_back(i);
    }
    std::sort(shown.begin(), shown.end());
    for (std::uint32_t i : shown) {
      const OutlineEntry& e = c.entries[i];
      const bool selected = state.selected == e.entity;
      for (const auto& line : e.lines)
        draw_world_polyline(out, v, line, colour_of(e.trigger, selected), selected ? 1.5f : 1.0f);
    }
  });
}

}  // namespace zub::editor::viewport
