#pragma once
// A project's settings for one Hook tested against the Hook's settings schema: one
// issue per problem, in schema order, each tied to its field's settings key.
//
//   for (const hook::SettingsIssue& i : hook::check_hook_settings(sections, settings)) show(i.key, i.message);

#include <span>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "zub/hook/manifest.hpp"

namespace zub::hook {

struct SettingsIssue {
  std::string key;      // "{section}.{field}"
  std::string message;  // the field's label and what is wrong ("Name is required.")
  CheckStatus status = CheckStatus::NeedsAttention;  // Missing for a required value that is absent
  friend bool operator==(const SettingsIssue&, const SettingsIssue&) = default;
};

// Fields hidden by `visible_if` are not tested. Changes nothing, never fails.
std::vector<SettingsIssue> check_hook_settings(std::span<const Section> sections, const toml::table& settings);

}  // namespace zub::hook
