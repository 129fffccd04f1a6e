/*
 * Draws editor markers for cameras, lights, post-processing volumes and audio sources over the
 * viewport. draw_scene_gizmos walks the entities of each kind, takes their GlobalTransform and
 * passes world-space shapes to Painter, which projects them and adds them to the ImGui draw list.
 * The geometry helpers work on matrices alone and know nothing of the screen. Kinds are drawn in a
 * fixed order, so later ones cover earlier ones, and selection makes markers brighter, thicker or
 * more detailed.
 */
#include "zub/editor/viewport/scene_gizmos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "zub/editor/ui/draw.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::viewport {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float aspect_16_9 = 16.0f / 9.0f;
// Goes round the perimeter, so that joining corner i to (i + 1) % 4 traces the outline without
// crossing it.
constexpr std::array<std::array<float, 2>, 4> corner_signs = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

ImVec2 im(Vec2 p) { return {p.x, p.y}; }

std::array<Vec3, 4> rectangle(const Mat4& frame, float w, float h, float d) {
  std::array<Vec3, 4> out;
  // Distance d runs along the frame's negative z axis, the direction cameras look.
  for (int i = 0; i < 4; ++i) out[i] = transform_point(frame, {corner_signs[i][0] * w, corner_signs[i][1] * h, -d});
  return out;
}

// Holds references only, so it must not outlive the draw list or the view context it was made
// from.
struct Painter {
  ImDrawList& dl;
  const ViewContext& v;
  std::optional<Vec2> at(Vec3 p) const { return project_point(v.view_proj, v.rect, p); }
  void line(Vec3 a, Vec3 b, ImU32 c, float w) const {
    auto pa = at(a), pb = at(b);
    // A line with an end that does not project is left out whole, not clipped.
    if (pa && pb) dl.AddLine(im(*pa), im(*pb), c, w);
  }
  void dashed(Vec2 a, Vec2 b, ImU32 c, float w, float dash, float gap) const {
    float len = std::hypot(b.x - a.x, b.y - a.y);
    // Rejects zero length, which would divide by zero, and NaN as well.
    if (!(len > 0)) return;
    Vec2 u = (b - a) * (1.0f / len);
    // The last dash is cut at the end point. Length 15 with dash 6 and gap 5 gives dashes 0 to 6
    // and 11 to 15.
    for (float s = 0; s < len; s += dash + gap) dl.AddLine(im(a + u * s), im(a + u * std::min(s + dash, len)), c, w);
  }
  void text(Vec2 centre, float points, ImU32 c, const char* s) const {
    ImFont* font = ui::font_for(ui::TextSpec{points});
    ImVec2 size = font->CalcTextSizeA(points, 1e9f, 0, s);
    dl.AddText(font, points, {centre.x - size.x / 2, centre.y - size.y / 2}, c, s);
  }
  // A world radius about c as a screen circle.
  void world_circle(Vec3 c, float r, ImU32 colour, float w) const {
    // Measures the screen radius by projecting a second point r to the viewer's right, so the
    // circle shrinks with distance. Perspective stretching toward the view's edges is not
    // modelled.
    Vec3 right = view_right(v.view.view);
    auto pc = at(c), pr = at(c + right * r);
    if (pc && pr) dl.AddCircle(im(*pc), std::hypot(pr->x - pc->x, pr->y - pc->y), colour, 48, w);
  }
  void ring(Vec3 c, float r, ImU32 colour) const {
    std::vector<Vec2> pts;
    for (Vec3 p : ground_ring(c, r))
      if (auto s = at(p)) pts.push_back(*s);
    // Points that do not project were dropped above; fewer than three left would not read as a
    // ring.
    if (pts.size() < 3) return;
    for (std::size_t i = 1; i < pts.size(); ++i) dashed(pts[i - 1], pts[i], colour, 1.0f, 6, 5);
  }
  void box_edges(const Mat4& frame, Vec3 h, bool dashed_box, ImU32 colour, float width) const {
    // Bits 0, 1 and 2 of a corner index choose the sign of x, y and z. Each edge joins two indices
    // that differ in one bit: 2 and 6 differ in bit 2, so that edge runs along z.
    constexpr int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    std::array<Vec3, 8> c;
    for (int b = 0; b < 8; ++b)
      c[b] = transform_point(frame, {b & 1 ? h.x : -h.x, b & 2 ? h.y : -h.y, b & 4 ? h.z : -h.z});
    for (auto [i, j] : edges) {
      auto a = at(c[i]), b = at(c[j]);
      if (!a || !b) continue;
      if (dashed_box) dashed(*a, *b, faded(colour, 0.6f), 1.0f, 5, 5);
      else dl.AddLine(im(*a), im(*b), colour, width);
    }
  }
};

ImU32 rgb(bool light, ImU32 l, ImU32 d) { return light ? l : d; }

}  // namespace

WorldPose world_pose(const Mat4& m) {
  scene::Transform t = scene::transform_from_matrix(m);
  return {t.translation, t.rotation, t.scale};
}

// Rebuilds the matrix from rotation and translation only, so a scaled entity does not stretch its
// gizmo. Elements 12 to 14 hold the translation, as the matrix is stored by columns.
Mat4 pose_frame(const WorldPose& p) {
  Mat4 m = scene::rotation_matrix(p.rotation);
  m.m[12] = p.translation.x;
  m.m[13] = p.translation.y;
  m.m[14] = p.translation.z;
  return m;
}

CameraGizmo camera_gizmo(const Mat4& frame, const gamesys::Camera& camera, bool selected) {
  CameraGizmo g;
  constexpr float near = 0.35f;
  g.far_distance = selected ? 3.0f : 1.4f;
  float nh, fh;
  if (auto* p = std::get_if<gamesys::Perspective>(&camera.projection)) {
    // Half the vertical field of view gives the half height per unit of distance. At 60 degrees t
    // is about 0.577, so the near rectangle is 0.20 high from its middle and a selected camera's
    // far one 1.73.
    float t = std::tan(p->fov_y * pi / 180.0f / 2.0f);
    nh = near * t;
    fh = g.far_distance * t;
  } else {
    float height = std::get<gamesys::Orthographic>(camera.projection).height;
    // An orthographic view does not widen, so both rectangles share one size. It is capped to keep
    // big views from filling the scene: height 10 gives 5 when selected and 1.5 otherwise.
    nh = fh = std::min(height / 2.0f, selected ? 6.0f : 1.5f);
  }
  // The outline assumes 16:9, whatever the shape of the viewport.
  float nw = nh * aspect_16_9;
  g.far_half_height = fh;
  g.far_half_width = fh * aspect_16_9;
  g.near_corners = rectangle(frame, nw, nh, near);
  g.far_corners = rectangle(frame, g.far_half_width, fh, g.far_distance);
  g.body = rectangle(frame, 0.234f, 0.18f, 0.0f);
  // A small triangle just above the near rectangle, with its tip at 1.7 times the half height,
  // shows which way is up.
  g.up_marker = {transform_point(frame, {-0.5f * nw, 1.15f * nh, -near}),
                 transform_point(frame, {0.5f * nw, 1.15f * nh, -near}),
                 transform_point(frame, {0.0f, 1.7f * nh, -near})};
  return g;
}

Vec3 light_direction(const Mat4& m) {
  // The negated third column is the local -z axis in world space. If scale has collapsed it to
  // zero it cannot be normalised, and straight down is used.
  return normalized(Vec3{-m.m[8], -m.m[9], -m.m[10]}).value_or(Vec3{0, -1, 0});
}

Vec3 volume_half_extents(const Mat4& m) {
  Vec3 s = world_pose(m).scale;
  // A volume's full size is its scale, so a scale of 4 reaches 2 from the centre. fabs keeps
  // mirrored, negative scales from giving negative extents.
  return {std::fabs(s.x) / 2, std::fabs(s.y) / 2, std::fabs(s.z) / 2};
}

float volume_sphere_radius(const Mat4& m) {
  Vec3 h = volume_half_extents(m);
  // A sphere cannot follow uneven scale, so the largest axis decides: scale (2, 4, 6) gives radius
  // 3.
  return std::max({h.x, h.y, h.z});
}

std::array<Vec3, 65> ground_ring(Vec3 c, float r) {
  std::array<Vec3, 65> out;
  // The loop includes 64, so the last point comes back to the first and the ring closes without
  // special handling.
  for (int i = 0; i <= 64; ++i) {
    float a = float(i) / 64.0f * 2.0f * pi;
    out[i] = c + Vec3{std::cos(a), 0, std::sin(a)} * r;
  }
  return out;
}

void draw_scene_gizmos(ImDrawList& dl, const EditorState& state, const ViewContext& v, bool light) {
  if (state.playing) return;
  const World& w = state.world();
  const Painter p{dl, v};
  auto matrix_of = [&](Entity e) -> std::optional<Mat4> {
    auto g = w.get<scene::GlobalTransform>(e);
    if (!g) return std::nullopt;
    return g->matrix;
  };
  auto selected = [&](Entity e) { return state.selected == e; };

  for (Entity e : w.entities_with<gamesys::Camera>()) {
    auto m = matrix_of(e);
    if (!m) continue;
    gamesys::Camera camera = *w.get<gamesys::Camera>(e);
    const bool sel = selected(e);
    ImU32 c = sel ? rgb(light, IM_COL32(104, 66, 196, 255), IM_COL32(170, 139, 255, 255))
              : camera.active ? rgb(light, IM_COL32(74, 64, 102, 255), IM_COL32(207, 198, 232, 255))
                              : rgb(light, IM_COL32(111, 107, 122, 255), IM_COL32(145, 141, 158, 255));
    float width = sel ? 2.0f : 1.4f;
    ImU32 soft = faded(c, sel ? 0.7f : 0.45f);
    Mat4 frame = pose_frame(world_pose(*m));
    CameraGizmo g = camera_gizmo(frame, camera, sel);
    for (int i = 0; i < 4; ++i) {
      int j = (i + 1) % 4;
      p.line(g.near_corners[i], g.near_corners[j], c, width);
      p.line(g.far_corners[i], g.far_corners[j], soft, 1.0f);
      p.line(g.near_corners[i], g.far_corners[i], soft, 1.0f);
    }
    for (int i = 0; i < 4; ++i) {
      p.line(g.body[i], g.body[(i + 1) % 4], c, width);
      p.line(g.body[i], g.near_corners[i], c, width);
    }
    auto a = p.at(g.up_marker[0]), b = p.at(g.up_marker[1]), t = p.at(g.up_marker[2]);
    if (a && b && t) dl.AddTriangleFilled(im(*a), im(*b), im(*t), faded(c, 0.8f));
    if (auto at = p.at(translation_of(*m))) dl.AddCircleFilled(im(*at), sel ? 4.0f : 3.0f, c, 12);
  }

  for (Entity e : w.entities_with<gamesys::Light>()) {
    // An entity with a model or sprite is already visible, so it gets no light icon.
    if (w.has<gamesys::Model>(e) || w.has<gamesys::Sprite>(e)) continue;
    auto m = matrix_of(e);
    if (!m) continue;
    const bool sel = selected(e);
    ImU32 c = sel ? rgb(light, IM_COL32(201, 134, 0, 255), IM_COL32(255, 224, 138, 255))
                  : rgb(light, IM_COL32(176, 120, 16, 255), IM_COL32(179, 146, 97, 179));
    Vec3 pos = translation_of(*m);
    auto centre = p.at(pos);
    if (!centre) continue;
    dl.AddCircle(im(*centre), 7, c, 20, 1.6f);
    for (int n = 0; n < 8; ++n) {
      float a = float(n) / 8.0f * 2.0f * pi;
      Vec2 d{std::cos(a), std::sin(a)};
      dl.AddLine(im(*centre + d * 10.0f), im(*centre + d * 14.0f), c, 1.4f);
    }
    // The arrow has a length in world units, so it foreshortens with the view, while the circle
    // and its rays keep their screen size.
    auto end = p.at(pos + light_direction(*m) * (sel ? 2.5f : 1.2f));
    if (!end) continue;
    dl.AddLine(im(*centre), im(*end), c, 1.4f);
    Vec2 d = *end - *centre;
    float len = std::hypot(d.x, d.y);
    // A light pointing straight along the line of sight projects to no length. A zero u then
    // collapses the arrowhead and avoids the division.
    Vec2 u = len > 0 ? d * (1.0f / len) : Vec2{};
    Vec2 n{-u.y, u.x};
    dl.AddTriangleFilled(im(*end), im(*end - u * 8.0f + n * 4.0f), im(*end - u * 8.0f - n * 4.0f), c);
  }

  for (Entity e : w.entities_with<gamesys::post::PostVolume>()) {
    auto m = matrix_of(e);
    if (!m) continue;
    gamesys::post::PostVolume volume = *w.get<gamesys::post::PostVolume>(e);
    const bool sel = selected(e);
    // A global volume counts as a scene effect here even when its affect field says Objects.
    const bool objects = volume.affect == gamesys::post::VolumeAffect::Objects &&
                         volume.shape != gamesys::post::VolumeShape::Global;
    ImU32 c = objects ? rgb(light, IM_COL32(176, 106, 0, 255), IM_COL32(255, 192, 106, 255))
                      : rgb(light, IM_COL32(106, 63, 208, 255), IM_COL32(193, 169, 255, 255));
    if (!sel) {
      ImU32 faint = faded(c, 0.45f);
      // Replaces the alpha byte outright, so unselected volumes are drawn at 115 of 255 whatever
      // alpha the colour had before.
      c = (faint & ~IM_COL32_A_MASK) | (ImU32(115) << IM_COL32_A_SHIFT);
    }
    float width = sel ? 1.8f : 1.1f;
    WorldPose pose = world_pose(*m);
    Mat4 frame = pose_frame(pose);
    Vec3 half = volume_half_extents(*m);
    auto centre = p.at(pose.translation);
    switch (volume.shape) {
      case gamesys::post::VolumeShape::Box:
        p.box_edges(frame, half, false, c, width);
        if (sel && volume.blend_distance > 0) {
          float b = volume.blend_distance;
          // The dashed box marks the outer edge of the blend zone. Half extents of 1 with a blend
          // distance of 0.5 give a dashed box reaching 1.5.
          p.box_edges(frame, half + Vec3{b, b, b}, true, c, width);
        }
        break;
      case gamesys::post::VolumeShape::Sphere:
        // The sphere and global icons hang on the centre, so they vanish when it does not project.
        // The box projects its corners one by one and can still appear.
        if (centre) {
          float r = volume_sphere_radius(*m);
          p.world_circle(pose.translation, r, c, width);
          p.ring(pose.translation, r, faded(c, 0.5f));
          if (sel && volume.blend_distance > 0) {
            p.world_circle(pose.translation, r + volume.blend_distance, faded(c, 0.6f), 1.0f);
            p.ring(pose.translation, r + volume.blend_distance, faded(c, 0.5f));
          }
        }
        break;
      case gamesys::post::VolumeShape::Global:
        if (centre) {
          dl.AddCircle(im(*centre), 10, c, 24, width);
          p.text(*centre, 13, c, "∞");
        }
        break;
    }
    if (centre && volume.shape != gamesys::post::VolumeShape::Global) p.text(*centre, 13, c, "✨");
  }

  for (Entity e : w.entities_with<gamesys::audio::AudioSource>()) {
    auto m = matrix_of(e);
    if (!m) continue;
    gamesys::audio::AudioSource source = *w.get<gamesys::audio::AudioSource>(e);
    const bool sel = selected(e);
    ImU32 c = sel ? rgb(light, IM_COL32(104, 66, 196, 255), IM_COL32(170, 139, 255, 255))
                  : rgb(light, IM_COL32(74, 64, 102, 255), IM_COL32(207, 198, 232, 255));
    Vec3 pos = translation_of(*m);
    auto centre = p.at(pos);
    if (!centre) continue;
    if (sel && source.spatial) {
      // Pairs a radius with its opacity and line width, so the minimum distance stands out and the
      // maximum stays faint.
      const std::pair<float, std::pair<float, float>> rings[] = {{source.min_distance, {0.9f, 1.6f}},
                                                                 {source.max_distance, {0.45f, 1.2f}}};
      for (auto [r, fw] : rings) {
        p.world_circle(pos, r, faded(c, fw.first), fw.second);
        p.ring(pos, r, faded(c, fw.first * 0.8f));
      }
    }
    if (w.has<gamesys::Model>(e) || w.has<gamesys::Sprite>(e) || w.has<gamesys::Camera>(e) || w.has<gamesys::Light>(e)) {
      // The entity already has a body or icon at its centre, so the note moves 14 right and 14 up;
      // screen y grows downward.
      p.text(*centre + Vec2{14, -14}, 13, c, "♪");
      continue;
    }
    dl.AddCircleFilled(im(*centre), 11, faded(c, 0.18f), 24);
    dl.AddCircle(im(*centre), 11, c, 24, 1.5f);
    p.text(*centre, 15, c, "♪");
  }
}

}  // namespace zub::editor::viewport
