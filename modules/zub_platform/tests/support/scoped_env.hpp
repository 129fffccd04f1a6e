#pragma once
// Environment variables set for a scope: each name goes back to the value it had
// before the first change, or is unset again, when the guard ends.
//
//   test_support::ScopedEnv env;
//   env.set("APPDATA", root / "appdata");
//   env.unset("XDG_CONFIG_HOME");
//   test_support::ScopedEnv home("HOME", std::nullopt);   // one variable, unset

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zub::test_support {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const std::string& name, const std::optional<std::string>& value) { set(name, value); }
  ScopedEnv(const std::string& name, const char* value) { set(name, value); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

  // Sets with a value, unsets without one.
  void set(const std::string& name, const std::optional<std::string>& value) {
    save(name);
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  void set(const std::string& name, const char* value) {
    set(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  void unset(const std::string& name) { set(name, std::nullopt); }

 private:
  // Only the value from before the guard's first change counts.
  void save(const std::string& name) {
    for (const auto& s : saved_)
      if (s.first == name) return;
    const char* before = std::getenv(name.c_str());
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zub::test_support
