/*
 * Stores a Localization resource for the chosen language; the module's lambda owns its copy of the
 * string, so building does not depend on the caller's.
 */
#include "zub/localization/module.hpp"

#include <utility>

namespace zub::localization {

void localization_module_build(core::App& app, std::string language) {
  Localization state;
  state.language = std::move(language);
  app.world.insert_resource(std::move(state));
}

core::Module localization_module(std::string language) {
  return core::Module{"localization", {},
                      [language = std::move(language)](core::App& app) { localization_module_build(app, language); }};
}

}  // namespace zub::localization
