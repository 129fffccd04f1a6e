/*
 * Holds the interface state that outlives a single frame and the way into it. Per-entity state
 * lives in the InterfaceRuntime resource, where xui_instances matches it to the entities that have
 * both a camera and an interface attachment, and add_class edits it. Parsed documents come from
 * the host's cache through load_document.
 */
#include "zub/core/error_naming.hpp"
#include "zub/xui/runtime.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zub/core/log.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/model.hpp"

namespace zub::xui {

UiViewport ui_viewport(std::uint32_t width, std::uint32_t height, float pixels_per_point) {
  // The floor keeps the divisions below finite for a zero or negative scale. At scale 2, 1920
  // pixels become 960 points.
  const float ppp = std::max(pixels_per_point, 0.1f);
  UiViewport v;
  v.size = {float(width) / ppp, float(height) / ppp};
  v.pixels_per_point = ppp;
  v.points_per_pixel = 1.0f / ppp;
  return v;
}

void xui_instances(ecs::World& world) {
  std::vector<ecs::Entity> holders = world.query2<gamesys::Camera, gamesys::InterfaceAttachment>();
  auto runtime = world.resource_mut<InterfaceRuntime>();
  // binary_search needs `holders` in ascending order, so this relies on query2 returning entities
  // sorted.
  std::erase_if(runtime->states, [&](const auto& entry) {
    return !std::binary_search(holders.begin(), holders.end(), entry.first);
  });
  // try_emplace leaves an existing entry alone, so added classes survive from frame to frame.
  for (ecs::Entity e : holders) runtime->states.try_emplace(e);
}

void add_class(ecs::World& world, ecs::Entity entity, std::string_view id, std::string_view class_name) {
  auto runtime = world.resource_mut<InterfaceRuntime>();
  // Creates the state if the entity has none yet; the next xui_instances run removes it again
  // unless the entity is a holder.
  auto& classes = runtime->states[entity].classes;
  auto it = classes.find(id);
  if (it == classes.end()) it = classes.emplace(std::string(id), std::vector<std::string>{}).first;
  if (std::find(it->second.begin(), it->second.end(), class_name) == it->second.end())
    it->second.emplace_back(class_name);
}

// Returns null when reading or parsing fails. A warning is logged only when the message differs
// from the last one reported for that path, so a repeated failure does not flood the log.
std::shared_ptr<const Element> load_document(UiHost& host, const resource::Resources& resources, std::string_view path) {
  // A document's tree does not depend on its name: embedded documents resolve against
  // the project, not the document that names them.
  return host.documents.get(resources, path, [&] {
    std::shared_ptr<const Element> document;
    std::string message;
    if (auto text = resource::read_resource_text(resources, path)) {
      if (auto root = parse_document(*text)) document = std::make_shared<const Element>(std::move(*root));
      else message = fmt::format("{}: {}", path, root.error().text());
    } else {
      message = context_naming(text.error(), std::string(path), path).chain();
    }
    if (!document) {
      auto reported = host.reported_errors.find(path);
      if (reported == host.reported_errors.end() || reported->second != message) {
        log::get("zub_xui::runtime")->warn("interface {}", message);
        host.reported_errors.insert_or_assign(std::string(path), message);
      }
    }
    return document;
  });
}

}  // namespace zub::xui
