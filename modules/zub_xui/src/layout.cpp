/*
 * Turns an element tree into a flat list of positioned boxes in which a parent comes before its
 * descendants. layout_interface sets the scale and hands the root's children to place, which works
 * out a rectangle against the parent; layout then records the box and sends its children either
 * back to place or through flow_rects. Where no size is given, measure finds the natural one from
 * the content upwards. All of these share one Context with the scale, the size cache and the
 * embedding limits, and the scale must be set before the first place call because lengths are
 * resolved with it. The small parsers at the end turn attribute words into the numeric codes used
 * throughout.
 */
#include "zub/xui/layout.hpp"

#include <algorithm>
#include <bit>
#include <tuple>

#include <fmt/format.h>

#include "text.hpp"
#include "zub/xui/style.hpp"

namespace zub::xui {
namespace {

using Kind = Length::Kind;

std::optional<Length> length_of(const Element& e, std::string_view property) {
  auto v = style_value(e, property);
  if (!v) return std::nullopt;
  return parse_length(*v);
}

// False for a missing length and also for one without a size of its own; callers then look at the
// kind to tell Fill and Auto apart.
bool given(const std::optional<Length>& len) { return len && len->sized(); }

// An anchor takes the child out of the flow whatever its value is, even without a position.
bool is_absolute_child(const Element& child) {
  if (style_value(child, "anchor")) return true;
  auto pos = style_value(child, "position");
  return pos && pos->size() == 8 && text::iequals(*pos, "absolute");
}

// A child in the flow. main runs along the container's direction and cross at right angles to it,
// so in a row main is the width. A weight above zero means main is a share of the free space,
// filled in once all items have been seen. element points into the container's children.
struct FlowItem {
  const Element* element = nullptr;
  BoxPath path;
  bool cross_given = false;
  float cross = 0;
  float main = 0;
  float weight = 0;
  BoxSides margin;
};

// The walks below recurse once per nesting level. What does not recurse sits in
// helpers kept out of line, so that a level costs only a small frame (sanitizer
// builds make every local far larger).
struct Context {
  std::vector<LayoutBox> boxes;
  TextMeasurer& measurer;
  const EmbedLoader& loader;
  const VisibilityOverrides& visibility;
  float s = 1;
  // embed_depth counts the documents open at this moment and goes down again on the way out;
  // embed_count is the running total for the whole layout.
  std::uint64_t embed_depth = 0;
  std::uint64_t embed_count = 0;
  std::vector<std::string> embed_errors;
  // Embedded documents stay alive for the whole layout: the measure cache is keyed by element address.
  std::vector<std::shared_ptr<const Element>> loaded;
  // (element, available width bits, depth) -> measured size. Every level of a deep tree
  // asks for the natural size of what lies below it; without this each asks again.
  using MeasureKey = std::tuple<const Element*, std::uint32_t, std::uint64_t>;
  std::map<MeasureKey, std::pair<float, float>> measured;

  // The same limit can be hit many times in one layout, so an equal message is kept once.
  [[gnu::noinline]] void refuse_embed(std::string message) {
    if (std::find(embed_errors.begin(), embed_errors.end(), message) == embed_errors.end())
      embed_errors.push_back(std::move(message));
  }

  // One nesting budget for the whole layout, embedded documents included.
  [[gnu::noinline]] bool over_budget(std::uint64_t depth) {
    if (depth < max_element_depth) return false;
    refuse_embed(fmt::format("interface elements nested more than {} deep (embedded documents included) are left out",
                             max_element_depth));
    return true;
  }

  [[gnu::noinline]] bool hidden(const Element& e) const { return is_hidden(e, visibility); }

  // ---- measuring

  // What measuring an element needs before it looks at its children.
  struct MeasureStart {
    BoxSides pad;
    float inner = 0;
    // Flow codes as flow_direction returns them: 0 row, 1 column, 2 no flow. It stays 2 for
    // labels, buttons and images, whose size comes from content instead.
    std::uint8_t dir = 2;
    float gap = 0;
    std::optional<std::pair<float, float>> content;  // of text and pictures
  };

  // An element's own width decides just the width its content is measured in. The result of
  // measure remains the content's size, and callers apply given sizes themselves.
  [[gnu::noinline]] MeasureStart measure_start(const Element& e, float a) {
    MeasureStart m;
    m.pad = element_padding(e, a, s);
    auto width = length_of(e, "width");
    float basis = given(width) ? width->resolve(a, s) : a;
    m.inner = std::max(basis - m.pad.left - m.pad.right, 0.0f);
    if (e.name == "label" || e.name == "button") {
      std::string_view t = element_text(e).value_or("");
      float size = element_font_size(e, s);
      auto [tw, th] = measurer.measure_text(t.empty() ? std::string_view(" ") : t, size, true, m.inner);
      // A button is at least 1.4 font sizes high: with size 20, text 24 high is raised to 28.
      if (e.name == "button") th = std::max(th, size * 1.4f);
      m.content = {tw, th};
    } else if (e.name == "image") {
      m.content = {64.0f * s, 64.0f * s};
    } else if (m.dir = flow_direction(e); m.dir != 2) {
      auto gap_len = length_of(e, "gap");
      m.gap = given(gap_len) ? gap_len->resolve(m.inner, s) : 8.0f * s;
    }
    return m;
  }

  // A child's margin and given sizes as its parent's measuring sees them; skipped when
  // hidden or placed absolutely.
  struct MeasureChild {
    bool skip = false;
    BoxSides margin;
    std::optional<float> w, h;
  };

  [[gnu::noinline]] MeasureChild measure_child(const Element& c, float inner) {
    MeasureChild k;
    if (hidden(c) || is_absolute_child(c)) {
      k.skip = true;
      return k;
    }
    auto margin_text = style_value(c, "margin");
    if (margin_text) k.margin = parse_box_sides(*margin_text, inner, s);
    auto wl = length_of(c, "width");
    auto hl = length_of(c, "height");
    if (given(wl)) k.w = wl->resolve(inner, s);
    // The parent's height is still being worked out here, so a percentage of it has no base yet
    // and counts as 0. That still counts as given, so the child's height is not measured.
    if (given(hl)) k.h = hl->kind == Kind::Percent ? 0.0f : hl->resolve(0, s);
    return k;
  }

  // The width is keyed by its exact bits, so only an identical request matches. Depth belongs to
  // the key because the nesting budget cuts the same element off sooner when it is met deeper,
  // which can change its size.
  [[gnu::noinline]] std::optional<std::pair<float, float>> known_size(const Element& e, float a, std::uint64_t depth) {
    auto it = measured.find(MeasureKey{&e, std::bit_cast<std::uint32_t>(a), depth});
    if (it == measured.end()) return std::nullopt;
    return it->second;
  }

  [[gnu::noinline]] void remember_size(const Element& e, float a, std::uint64_t depth, std::pair<float, float> size) {
    measured.emplace(MeasureKey{&e, std::bit_cast<std::uint32_t>(a), depth}, size);
  }

  // Natural size including padding but not margins, for available width a. Children add up along
  // the flow and the largest counts across it: a row with children 50 and 30 wide and a gap of 8
  // is 88 wide and as high as its taller child. Past the nesting budget the size is zero.
  std::pair<float, float> measure(const Element& e, float a, std::uint64_t depth) {
    if (over_budget(depth)) return {0, 0};
    // Only a subtree is worth remembering; a leaf costs no more to measure again.
    bool subtree = !e.children.empty();
    if (subtree)
      if (auto known = known_size(e, a, depth)) return *known;
    MeasureStart m = measure_start(e, a);
    float cw = 0, ch = 0;
    if (m.content) {
      std::tie(cw, ch) = *m.content;
    } else if (m.dir != 2) {
      std::size_t n = 0;
      for (const Element& c : e.children) {
        MeasureChild k = measure_child(c, m.inner);
        if (k.skip) continue;
        if (!k.h) {
          // A given width is passed down because it decides how text wraps and thus the height.
          auto [mw, mh] = measure(c, k.w.value_or(m.inner), depth + 1);
          k.h = mh;
          if (!k.w) k.w = mw;
        } else if (!k.w) {
          k.w = measure(c, m.inner, depth + 1).first;
        }
        float ow = *k.w + k.margin.left + k.margin.right, oh = *k.h + k.margin.top + k.margin.bottom;
        if (m.dir == 0) {
          cw += ow;
          ch = std::max(ch, oh);
        } else {
          ch += oh;
          cw = std::max(cw, ow);
        }
        ++n;
      }
      // Gaps lie between counted children, so hidden and absolute ones add none.
      if (n > 1) (m.dir == 0 ? cw : ch) += m.gap * float(n - 1);
    }
    std::pair<float, float> size{cw + m.pad.left + m.pad.right, ch + m.pad.top + m.pad.bottom};
    if (subtree) remember_size(e, a, depth, size);
    return size;
  }

  // ---- absolute placement

  struct Placement {
    Rect r;
    std::uint8_t h = 0, v = 0;
  };

  // Resolves an absolute element against p, the parent's rectangle. Width has to come before
  // height, since the natural height depends on the width that text can wrap in.
  [[gnu::noinline]] Placement placement(const Element& e, const Rect& p, std::uint64_t depth) {
    auto anchor = style_value(e, "anchor");
    auto [h, v] = anchor ? parse_anchor(*anchor) : std::pair<std::uint8_t, std::uint8_t>{0, 0};
    std::uint8_t dir = flow_direction(e);
    float pw = p.width(), ph = p.height();
    auto lx = length_of(e, "x"), ly = length_of(e, "y");
    auto ll = length_of(e, "left"), lr = length_of(e, "right"), lt = length_of(e, "top"), lb = length_of(e, "bottom");
    float left = given(ll) ? ll->resolve(pw, s) : 0, right = given(lr) ? lr->resolve(pw, s) : 0;
    float top = given(lt) ? lt->resolve(ph, s) : 0, bottom = given(lb) ? lb->resolve(ph, s) : 0;

    float w = 0;
    // Stretched: the insets decide and a given width is not read. A parent 800 wide with left 10
    // and right 30 gives 760.
    if (h == 3) {
      w = std::max(pw - left - right, 0.0f);
    } else {
      auto wl = length_of(e, "width");
      // Without any width, an element with no flow shrinks to its content while a container takes
      // the parent's full width. Height differs: there both kinds fall back to the measured size.
      if (given(wl)) w = wl->resolve(pw, s);
      else if (wl && wl->kind == Kind::Fill) w = pw;
      else if (wl && wl->kind == Kind::Auto) w = 0;
      else w = dir == 2 ? measure(e, pw, depth).first : pw;
    }
    float ht = 0;
    if (v == 3) {
      ht = std::max(ph - top - bottom, 0.0f);
    } else {
      auto hl = length_of(e, "height");
      if (given(hl)) ht = hl->resolve(ph, s);
      else if (hl && hl->kind == Kind::Fill) ht = ph;
      else if (hl && hl->kind == Kind::Auto) ht = 0;
      else ht = measure(e, w, depth).second;
    }
    float ox = given(lx) ? lx->resolve(pw, s) : 0, oy = given(ly) ? ly->resolve(ph, s) : 0;
    // Places one axis. At the start an offset replaces the leading inset, in the centre it shifts
    // from the middle, and at the end it is added, so a negative value moves inwards. From 0 to
    // 800 with size 100, a trailing inset of 20 and an offset of -20 both give 680; if both are
    // set the offset wins.
    auto edge = [](std::uint8_t a, float p0, float p1, bool has_off, float off, float lead, bool has_trail, float trail,
                   float size) {
      switch (a) {
        case 0: return has_off ? p0 + off : p0 + lead;
        case 1: return (p0 + p1) / 2 + off - size / 2;
        case 2: return has_trail && !has_off ? p1 - trail - size : p1 + off - size;
        default: return p0 + lead;
      }
    };
    float x = edge(h, p.x0, p.x1, given(lx), ox, left, given(lr), right, w);
    float y = edge(v, p.y0, p.y1, given(ly), oy, top, given(lb), bottom, ht);
    return {Rect{x, y, x + std::max(w, 0.0f), y + std::max(ht, 0.0f)}, h, v};
  }

  void place(const Element& e, const BoxPath& path, bool embedded, const Rect& p, const Rect& clip, std::uint64_t depth) {
    if (over_budget(depth) || hidden(e)) return;
    // An embedding element gets no box of its own; the embedded document's children are placed
    // straight into p.
    if (e.name == "xui") {
      layout_embedded(e, path, p, clip, depth);
      return;
    }
    Placement at = placement(e, p, depth);
    layout(e, path, embedded, at.r, p, clip, true, at.h, at.v, depth);
  }

  // ---- boxes and flow

  struct Recorded {
    std::uint8_t dir = 2;
    Rect content;
    Rect child_clip;
  };

  [[gnu::noinline]] Recorded record_box(const Element& e, const BoxPath& path, bool embedded, const Rect& r, const Rect& p,
                                        const Rect& clip, bool absolute, std::uint8_t h, std::uint8_t v,
                                        std::uint64_t depth) {
    Recorded out;
    out.dir = flow_direction(e);
    BoxSides pad = element_padding(e, r.width(), s);
    // The far edges are held at the near ones, so padding larger than the box leaves an empty
    // content area and not an inverted one.
    out.content = {r.x0 + pad.left, r.y0 + pad.top, std::max(r.x1 - pad.right, r.x0 + pad.left),
                   std::max(r.y1 - pad.bottom, r.y0 + pad.top)};
    auto overflow = style_value(e, "overflow");
    // Clipping cuts at the box's outer edge, not at its padding. The box itself keeps the clip it
    // was given, and the narrowed one applies to its children.
    out.child_clip = overflow && (*overflow == "clip" || *overflow == "hidden") ? intersect(clip, r) : clip;

    LayoutBox& box = boxes.emplace_back();
    box.path = path;
    // Copied field by field to leave out the children; copying the whole element would duplicate
    // the subtree again at each nesting level.
    box.element.name = e.name;
    box.element.attributes = e.attributes;
    box.element.attribute_spans = e.attribute_spans;
    box.element.start = e.start;
    box.element.end = e.end;
    box.element.attributes_end = e.attributes_end;
    box.element.close_start = e.close_start;
    box.element.close_end = e.close_end;
    box.element.self_closing = e.self_closing;
    box.rect = r;
    box.clip = clip;
    box.parent_rect = p;
    box.content_rect = out.content;
    box.depth = depth;
    box.scale = s;
    box.anchor_h = h;
    box.anchor_v = v;
    box.embedded = embedded;
    box.absolute = absolute;
    box.direction = out.dir;
    return out;
  }

  // 0 hidden, 1 placed absolutely, 2 in the flow.
  [[gnu::noinline]] int child_kind(const Element& c) const {
    if (hidden(c)) return 0;
    // An xui child takes no room in the flow, because its document is placed against the
    // container's whole rectangle.
    return is_absolute_child(c) || c.name == "xui" ? 1 : 2;
  }

  void layout(const Element& e, const BoxPath& path, bool embedded, const Rect& r, const Rect& p, const Rect& clip,
              bool absolute, std::uint8_t h, std::uint8_t v, std::uint64_t depth) {
    Recorded rec = record_box(e, path, embedded, r, p, clip, absolute, h, v, depth);
    if (rec.dir == 2) return;

    std::vector<FlowItem> items;
    for (std::size_t i = 0; i < e.children.size(); ++i) {
      const Element& c = e.children[i];
      int kind = child_kind(c);
      if (kind == 0) continue;
      BoxPath child_path = path;
      // i counts hidden and logic children too, so the path can be followed through the source
      // tree, as apply_press_events does.
      child_path.push_back(i);
      if (kind == 1) {
        // Absolute children are placed against r, so the container's padding does not move them.
        // They are recorded during this scan, ahead of the flow siblings, whatever their order in
        // the document.
        place(c, child_path, embedded, r, rec.child_clip, depth + 1);
      } else {
        FlowItem& item = items.emplace_back();
        item.element = &c;
        item.path = std::move(child_path);
      }
    }
    // layout does not check the budget itself, so this test is what stops the recursion through
    // flow children. It also ensures that flow_rects gets at least one item.
    if (items.empty() || over_budget(depth + 1)) return;
    // Every rectangle first, then the children's own layouts.
    std::vector<Rect> rects = flow_rects(e, rec.dir, items, rec.content, depth + 1);
    for (std::size_t i = 0; i < items.size(); ++i)
      layout(*items[i].element, items[i].path, embedded, rects[i], rec.content, rec.child_clip, false, 0, 0, depth + 1);
  }

  // Works in two passes: the first finds margins and main sizes, the second positions items and
  // settles their cross sizes. Between them the free space is shared out, because a row item's
  // height may depend on its final width. The result has one rectangle per item, in the same
  // order.
  [[gnu::noinline]] std::vector<Rect> flow_rects(const Element& container, std::uint8_t dir,
                                                 std::vector<FlowItem>& items, const Rect& q, std::uint64_t depth) {
    bool row = dir == 0;
    float main = row ? q.width() : q.height();
    float cross = row ? q.height() : q.width();
    auto gap_len = length_of(container, "gap");
    float gap = given(gap_len) ? gap_len->resolve(main, s) : 8.0f * s;
    auto align_text = style_value(container, "align");
    if (!align_text) align_text = style_value(container, "align-items");
    // Without an align value items stretch across the container (3); without a justify value they
    // start at its beginning (0).
    std::uint8_t align = align_text ? parse_align(*align_text) : 3;
    auto justify_text = style_value(container, "justify");
    if (!justify_text) justify_text = style_value(container, "justify-content");
    std::uint8_t justify = justify_text ? parse_justify(*justify_text) : 0;

    float margins = 0, sizes = 0, weights = 0;
    for (FlowItem& it : items) {
      const Element& c = *it.element;
      auto margin_text = style_value(c, "margin");
      // The content width is the base for all four sides, also for top and bottom margins and in
      // columns.
      it.margin = margin_text ? parse_box_sides(*margin_text, q.width(), s) : BoxSides{};
      auto main_len = length_of(c, row ? "width" : "height");
      auto cross_len = length_of(c, row ? "height" : "width");
      if (given(cross_len)) {
        it.cross_given = true;
        it.cross = cross_len->resolve(cross, s);
      }
      if (given(main_len)) {
        it.main = main_len->resolve(main, s);
      } else if (main_len && main_len->kind == Kind::Fill) {
        it.weight = main_len->value;
      } else if (row) {
        // In a row, a container without a width shares the free space as if its weight were 1,
        // while other elements take their natural width.
        if (flow_direction(c) != 2) it.weight = 1;
        else it.main = measure(c, std::max(q.width(), 0.0f), depth).first;
      } else {
        // Height is measured at the width a stretched item will get, so that wrapped text fits the
        // rectangle made later.
        float a = it.cross_given ? it.cross : q.width() - it.margin.left - it.margin.right;
        it.main = measure(c, std::max(a, 0.0f), depth).second;
      }
      margins += row ? it.margin.left + it.margin.right : it.margin.top + it.margin.bottom;
      sizes += it.main;
      weights += it.weight;
    }
    float n = float(items.size());
    float gaps = gap * (n - 1);
    float lead = 0, extra = 0;
    // Weighted items take all the free space, so justify has no effect here. With 400 available,
    // 84 fixed and two gaps of 8, 300 is free, and weights 1 and 2 get 100 and 200.
    if (weights > 0) {
      float free = std::max(main - sizes - gaps - margins, 0.0f);
      for (FlowItem& it : items)
        if (it.weight > 0) it.main = free * it.weight / weights;
    } else {
      // Items that do not fit leave zero free space and run past the end at their full size. For
      // justify 3, three items of 100 in 400 with gaps of 8 leave 84, so 42 is added to both gaps.
      // A single item has no gap to widen, and n - 1 would be a division by zero.
      float free = std::max(main - (sizes + gaps + margins), 0.0f);
      if (justify == 1) lead = free / 2;
      else if (justify == 2) lead = free;
      else if (justify == 3 && items.size() >= 2) extra = free / (n - 1);
    }

    std::vector<Rect> rects;
    rects.reserve(items.size());
    float cursor = lead;
    for (FlowItem& it : items) {
      const Element& c = *it.element;
      const BoxSides& m = it.margin;
      float main_start = row ? m.left : m.top, main_end = row ? m.right : m.bottom;
      float cross_start = row ? m.top : m.left, cross_end = row ? m.bottom : m.right;
      cursor += main_start;
      float avail = std::max(cross - cross_start - cross_end, 0.0f);
      auto self = style_value(c, "align-self");
      std::uint8_t a = self ? parse_align(*self) : align;
      float size = 0, offset = 0;
      auto offset_for = [&](float sz) { return a == 1 ? (avail - sz) / 2 : a == 2 ? avail - sz : 0.0f; };
      // A given cross size is not limited to the available space, so a larger centred item sticks
      // out equally on both sides. A measured size is capped below.
      if (it.cross_given) {
        size = it.cross;
        offset = offset_for(size);
      } else if (a == 3) {
        size = avail;
      } else {
        // In a row, it.main is now final, weights included, so text wraps at the width it will
        // really have.
        auto [mw, mh] = measure(c, row ? it.main : avail, depth);
        size = std::min(row ? mh : mw, avail);
        offset = offset_for(size);
      }
      Rect& r = rects.emplace_back();
      float main_len = std::max(it.main, 0.0f), cross_len = std::max(size, 0.0f);
      if (row) {
        r.x0 = q.x0 + cursor;
        r.x1 = r.x0 + main_len;
        r.y0 = q.y0 + cross_start + offset;
        r.y1 = r.y0 + cross_len;
      } else {
        r.y0 = q.y0 + cursor;
        r.y1 = r.y0 + main_len;
        r.x0 = q.x0 + cross_start + offset;
        r.x1 = r.x0 + cross_len;
      }
      cursor += it.main + main_end + gap + extra;
    }
    return rects;
  }

  // ---- embedded documents

  // The document an `xui` element embeds, or none when it has none or is refused.
  [[gnu::noinline]] std::shared_ptr<const Element> load_embed(const Element& x) {
    auto target = element_attr(x, "interface");
    if (!target) return nullptr;
    if (embed_depth >= max_embed_depth) {
      refuse_embed(fmt::format("embedded interface `{}` is nested more than {} documents deep; left out", *target,
                               max_embed_depth));
      return nullptr;
    }
    if (embed_count >= max_embed_count) {
      refuse_embed(fmt::format("embedded interface `{}` is left out: an interface may embed at most {} documents",
                               *target, max_embed_count));
      return nullptr;
    }
    std::shared_ptr<const Element> doc = loader ? loader(*target) : nullptr;
    if (!doc) return nullptr;
    loaded.push_back(doc);
    // Counts over the whole layout and does not go down again. Depth alone would not be enough: a
    // document embedding itself twice doubles the number of documents at each level.
    ++embed_count;
    return doc;
  }

  void layout_embedded(const Element& x, const BoxPath& path, const Rect& p, const Rect& clip, std::uint64_t depth) {
    const Element* doc = load_embed(x).get();  // kept alive in `loaded`
    if (!doc) return;
    ++embed_depth;
    // Embedded children all get the path of the xui element, so their paths lead to that element
    // in the outer document and several boxes can share one path.
    for (const Element& c : doc->children) place(c, path, true, p, clip, depth + 1);
    --embed_depth;
  }
};

}  // namespace

// Areas that do not meet give an inverted rectangle: 0 to 10 with 20 to 30 becomes 20 to 10. It is
// left so, and later intersections cannot make it valid again.
Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// A positive scale attribute wins and is used as it is. Otherwise width and height name the size
// the interface is designed for and the smaller factor is taken so that both fit: 1920 by 1080 in
// a 960 by 1080 viewport gives 0.5. Only this second way has the floor of 0.05.
float interface_scale(const Element& root, float vw, float vh) {
  if (root.attributes.empty()) return 1.0f;
  if (auto v = element_attr(root, "scale"))
    if (auto n = text::parse_number(*v); n && *n > 0) return *n;
  auto factor = [&](std::string_view key, float extent) -> std::optional<float> {
    auto v = element_attr(root, key);
    if (!v) return std::nullopt;
    std::string_view t = *v;
    while (t.ends_with("px")) t.remove_suffix(2);
    auto n = text::parse_number(t);
    // Written as a negated comparison so that NaN is turned down along with zero and negative
    // numbers.
    if (!n || !(*n > 0)) return std::nullopt;
    return extent / *n;
  };
  auto fx = factor("width", vw), fy = factor("height", vh);
  float result = 1.0f;
  if (fx && fy) result = std::min(*fx, *fy);
  else if (fx) result = *fx;
  else if (fy) result = *fy;
  return std::max(result, 0.05f);
}

InterfaceLayout layout_interface(const Element& root, Rect viewport, TextMeasurer& measurer, const EmbedLoader& loader,
                                 const VisibilityOverrides& visibility) {
  // The values go by position and must follow the order of Context's fields.
  Context cx{{}, measurer, loader, visibility, 1.0f, 0, 0, {}, {}, {}};
  cx.s = interface_scale(root, viewport.width(), viewport.height());
  // The root gets no box, and its children are placed against the viewport instead of flowing.
  // Paths therefore start with the index of a root child.
  for (std::size_t i = 0; i < root.children.size(); ++i)
    cx.place(root.children[i], BoxPath{i}, false, viewport, viewport, 0);
  return InterfaceLayout{std::move(cx.boxes), viewport, cx.s, std::move(cx.embed_errors)};
}

bool is_hidden(const Element& e, const VisibilityOverrides& visibility) {
  if (e.name == "add-class" || e.name == "logic") return true;
  if (auto id = element_id(e)) {
    auto it = visibility.find(*id);
    // An override for the id decides alone, so it can also show an element whose visible or
    // display value would hide it.
    if (it != visibility.end()) return !it->second;
  }
  auto visible = style_value(e, "visible");
  if (visible && visible->size() == 5 && text::iequals(*visible, "false")) return true;
  auto display = style_value(e, "display");
  return display && *display == "none";
}

// Returns 0 for a row, 1 for a column and 2 for an element that lays out no children. Logic
// children do not count, so a button holding just its press logic remains a plain button.
std::uint8_t flow_direction(const Element& e) {
  static constexpr std::string_view containers[] = {"row", "grid", "panel", "column", "interface"};
  bool container = std::find(std::begin(containers), std::end(containers), e.name) != std::end(containers) ||
                   std::any_of(e.children.begin(), e.children.end(),
                               [](const Element& c) { return c.name != "add-class" && c.name != "logic"; });
  if (!container) return 2;
  auto dir = style_value(e, "flex-direction");
  if (!dir) dir = style_value(e, "direction");
  std::string_view d = dir ? text::trim(*dir) : std::string_view();
  if (d.starts_with("row")) {
    auto display = style_value(e, "display");
    // A row direction needs a flex display, an empty or absent one, or a row element. Otherwise
    // the default for the element's name applies.
    if (!display || display->empty() || *display == "flex" || e.name == "row") return 0;
  } else if (d.starts_with("column")) {
    return 1;
  }
  return e.name == "row" || e.name == "grid" ? 0 : 1;
}

// Returns horizontal and vertical codes: 0 start, 1 centre, 2 end, 3 stretch. U marks an axis that
// no word has set yet.
std::pair<std::uint8_t, std::uint8_t> parse_anchor(std::string_view input) {
  constexpr std::uint8_t S = 0, C = 1, E = 2, T = 3, U = 255;
  std::string t = text::to_lower(text::trim(input));
  struct Whole {
    std::string_view word;
    std::uint8_t h, v;
  };
  static constexpr Whole wholes[] = {
      {"fill", T, T},           {"stretch", T, T},      {"stretch-top", T, S},    {"stretch-middle", T, C},
      {"stretch-bottom", T, E}, {"stretch-left", S, T}, {"stretch-right", E, T}, {"stretch-center", C, T},
  };
  // Compared whole first, because splitting "stretch-top" at the dash would lose the stretch.
  for (const Whole& w : wholes)
    if (t == w.word) return {w.h, w.v};
  std::uint8_t h = U, v = U;
  std::size_t at = 0;
  while (at <= t.size()) {
    std::size_t end = t.find_first_of("- ", at);
    if (end == std::string::npos) end = t.size();
    std::string_view word = std::string_view(t).substr(at, end - at);
    if (word == "left") h = S;
    else if (word == "right") h = E;
    else if (word == "top") v = S;
    else if (word == "bottom") v = E;
    else if (word == "center" || word == "middle") {
      // Centre fills just the axes still unset, and a later side word may replace it: "top-center"
      // gives (1, 0) and "center-left" gives (0, 1).
      if (h == U) h = C;
      if (v == U) v = C;
    }
    at = end + 1;
  }
  // A lone side is centred on the other axis: "top" gives (1, 0), "right" (2, 1) and "left" (0,
  // 1). Text without a known word falls back to the top left corner.
  if (v != U && h == U) h = C;
  if (v == U) {
    if (h == C || h == E) v = C;
    else if (h == S) v = t == "left" ? C : S;
    else return {S, S};
  }
  return {h, v};
}

// Side words mean start or end on whichever axis is the cross one, so "top" and "left" are equal.
// Unknown words, and words in other letter case, give 3, stretch.
std::uint8_t parse_align(std::string_view input) {
  std::string_view t = text::trim(input);
  if (t == "top" || t == "left" || t == "start" || t == "flex-start") return 0;
  if (t == "center" || t == "middle") return 1;
  if (t == "end" || t == "right" || t == "bottom" || t == "flex-end") return 2;
  return 3;
}

// Here 3 means space between the items, not stretch, and unknown words fall back to 0, the start.
std::uint8_t parse_justify(std::string_view input) {
  std::string_view t = text::trim(input);
  if (t == "center" || t == "middle") return 1;
  if (t == "end" || t == "right" || t == "bottom" || t == "flex-end") return 2;
  if (t == "between" || t == "space-between") return 3;
  return 0;
}

}  // namespace zub::xui
