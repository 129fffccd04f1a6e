#pragma once
// The effective default of a Torvel setting or component field: its declared default,
// else a neutral value of its type.
//
//   json::Value v = config_field_value(manifest.config.at("volume"));

#include "zub/json/value.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::torvel {

// The `default` turned into JSON (a value with no JSON form, such as a date or a
// non-finite float, gives null); without one, by type: "number" 0.0, "integer" 0,
// "boolean" false, "choice" its first option (or ""), "color" "#ffffff", any other "".
json::Value config_field_value(const ConfigField& field);

}  // namespace zub::torvel
