#include <cmath>
#include <optional>

#include "zub/editor/state.hpp"
#include "zub/gamesys/records/records.hpp"
#include "zub/json/writer.hpp"

namespace zub::editor {
namespace {

// One record as text, every float written exactly. A value with no JSON form
// (NaN, infinity) is written as null, so two NaNs in one field give the same text.
std::string record_text(const EntityData& e) {
  json::Writer w;
  w.begin_object();
  w.key("id");
  w.u64(e.id);
  w.key("name");
  w.string(e.name);
  w.key("parent");
  if (e.parent) w.u64(*e.parent);
  else w.null();
  w.key("enabled");
  if (e.enabled) w.boolean(*e.enabled);
  else w.null();
  w.key("disabled");
  w.begin_array();
  for (auto& d : e.disabled) w.string(d);
  w.end_array();
  w.key("transform");
  gamesys::records::write(w, e.transform);
  std::apply(
      [&](const auto&... slot) {
        (([&] {
           w.key(slot.key);
           if (auto& c = e.*slot.member) gamesys::records::write(w, *c);
           else w.null();
         }()),
         ...);
      },
      gamesys::component_slots);
  w.key("tags");
  w.begin_array();
  for (auto& t : e.tags) w.string(t);
  w.end_array();
  w.key("extra");
  w.value(json::Value(e.extra.values));
  w.end_object();
  return w.take();
}

// A height as the scene text writes it (thousandths); null for a value with no JSON form.
std::optional<float> written_height(float h) {
  if (!std::isfinite(h)) return std::nullopt;
  const float scaled = h * 1000.0f;
  return std::isfinite(scaled) ? std::round(scaled) / 1000.0f : h;
}

// Whether the two records' texts surely differ in their terrain heights. Writing a
// million heights as text twice takes a good part of a second, and this is asked every
// frame while the scene is unsaved.
bool heights_surely_differ(const EntityData& a, const EntityData& b) {
  if (!a.terrain || !b.terrain) return false;
  const std::vector<float>& x = a.terrain->heights;
  const std::vector<float>& y = b.terrain->heights;
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i] && written_height(x[i]) != written_height(y[i])) return true;
  return false;
}

}  // namespace

bool same_scene(const std::vector<EntityData>& a, const std::vector<EntityData>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Plain equality settles almost every pair (and treats -0.0 as 0.0); only a
    // pair it calls different can still be equal through NaN fields.
    if (a[i] == b[i]) continue;
    if (heights_surely_differ(a[i], b[i]) || record_text(a[i]) != record_text(b[i])) return false;
  }
  return true;
}

bool same_document(const SceneFile& a, const SceneFile& b) {
  return a.version == b.version && a.entities.size() == b.entities.size() && same_scene(a.entities, b.entities);
}

}  // namespace zub::editor
