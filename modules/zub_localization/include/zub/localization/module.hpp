#pragma once
// The "localization" module, created with the language the game runs in.

#include <string>

#include "zub/core/app.hpp"
#include "zub/localization/localization.hpp"

namespace zub::localization {

// Inserts Localization with that language, the fallback "en-US" and no translations.
void localization_module_build(core::App& app, std::string language);
core::Module localization_module(std::string language);

}  // namespace zub::localization
