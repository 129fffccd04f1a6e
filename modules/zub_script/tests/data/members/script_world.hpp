#pragma once
// A headless world with the project folder tests/data/members, where small x
// scripts run as one object's script and the test looks at the store afterwards.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/script/conversions.hpp"
#include "zub/script/host.hpp"
#include "zub/script/members.hpp"
#include "zub/script/runtime.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/parser.hpp"

namespace zub::script::test {

struct ScriptWorld {
  core::App app;
  std::optional<resource::Resources> resources;
  InstanceMap instances;
  std::vector<HostRequest> requests;
  bool scripts_reachable = true;  // false: the call gets no map of the other scripts

  explicit ScriptWorld(bool with_project = true) {
    if (with_project) resources = resource::Resources{ZUB_TEST_DATA "/members", nullptr};
  }
  World& world() { return app.world; }

  Entity spawn(std::string_view name, Vec3 at = {}) {
    scene::Transform t;
    t.translation = at;
    return scene::spawn_with_transform(app.world, name, t);
  }

  // Runs the function Run of a script whose top lines TAKE the modules; the text
  // of its result, or "error: " and the script error's message.
  std::string run(Entity self, std::string_view takes, std::string_view body) {
    std::string source;
    for (std::size_t start = 0; start < takes.size();) {
      std::size_t end = takes.find(' ', start);
      if (end == std::string_view::npos) end = takes.size();
      if (end > start) source += "TAKE " + std::string(takes.substr(start, end - start)) + "\n";
      start = end + 1;
    }
    source += "ANY CREATE Run()[\n" + std::string(body) + "\n]\n";
    auto program = x::parse_program(source);
    if (!program) return "parse error: " + program.error().message;
    HostContext host(app.world, self, resources, requests, scripts_reachable ? &instances : nullptr);
    x::Interpreter interpreter("test.zx");
    if (auto ran = interpreter.run_program(*program, host); !ran) return "error: " + ran.error().message;
    auto result = interpreter.call_function("Run", {}, host);
    if (!result) return "error: " + result.error().message;
    return x::fmt_x_value(*result);
  }

  // Gives the object a Script and a live instance in the map, as the runtime would.
  void attach_script(Entity object, std::string_view path) {
    app.world.insert(object, gamesys::Script{std::string(path), {}});
    instances.insert_or_assign(object, load_script_instance(app.world, object, path, resources));
  }

  void apply_requests() { apply_world_requests(app.world, requests); }
};

}  // namespace zub::script::test
