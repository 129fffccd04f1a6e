#pragma once
// The Hook Manager window drawn in headless frames of the real UI, and the clicks a
// user makes in it.

#include <chrono>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "package_writer.hpp"
#include "test_registry.hpp"
#include "zub/editor/hook_host/hook_manager_window.hpp"
#include "zub/torvel/package.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::testing {

// Publishes one release of a Hook for Linux on the loopback registry: the release
// manifest as JSON, the package signed with the publisher's key (over `signed_id`, the
// listing's id unless given).
inline void publish_signed_hook(torvel::test::TestRegistry& registry, const torvel::test::TestKey& key,
                                std::string_view id, std::string_view name, std::string_view version,
                                std::string_view manifest_json, const std::string& package,
                                std::string_view signed_id = {}) {
  const std::string digest = torvel::sha256_hex(package);
  const std::string release = fmt::format(
      R"({{"manifest":{},"package":{{"file":"{}-{}.tar.gz","sha256":"{}","size":{},"signature":"{}","key_id":"{}"}}}})",
      manifest_json, id, version, digest, package.size(), key.sign(torvel::hook_signed_message(signed_id.empty() ? id : signed_id, version, digest)),
      key.key_id);
  torvel::Hook hook;
  hook.id = id;
  hook.name = name;
  hook.description = fmt::format("Upload builds to {}.", name);
  hook.publisher.id = hook.publisher.name = "zub";
  hook.publisher.keys = {key.publisher_key()};
  hook.latest = torvel::HookReleaseSummary{};
  hook.latest->version = version;
  hook.latest->zub = ">=0.1";
  hook.latest->platforms = {"linux"};
  registry.publish_hook(hook, release, package);
}

struct HookManagerFrames {
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  HookManagerWindow window;

  void draw() {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({760, 500});
      ImGui::Begin("hooks", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      show_hook_manager(window, *h.state, eui);
      ImGui::End();
    });
  }
  void click_text(std::string_view text) {
    h.click_text(log, text, [&] { draw(); }, {.draw_first = true, .frames_after = 3});
  }
  // Draws until `done` holds or about five seconds pass.
  template <class F>
  bool draw_until(F done) {
    for (int i = 0; i < 500; ++i) {
      draw();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

}  // namespace zub::editor::testing
