// Build steps of the modules whose subsystems are not here yet. They register each
// system under its final name, stage and pausable flag, so the schedule already has
// its final shape, but insert nothing and run empty bodies. When a module's own
// folder arrives (modules/zub_diagram, zub_rigg, zub_voxel, the cinematics
// runtime), that folder
// takes over the build step and its row below goes.

#include "zub/engine/pending_modules.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "zub/ecs/fatal.hpp"

namespace zub::engine {
namespace {

using core::Stage;
using core::StageId;

struct PendingSystem {
  std::string_view name;
  StageId stage;
  bool pausable;
};

struct PendingModule {
  std::string_view name;
  std::initializer_list<std::string_view> requires_;
  std::initializer_list<PendingSystem> systems;
};

// clang-format off
const std::array<PendingModule, 4> kPending{{
    {"diagram", {"gamesys", "gamedata"},
     {{"run_diagrams", Stage::Update, true}}},
    {"rigg", {"scene", "gamesys"},
     {{"animate_rigs", Stage::Update, true}, {"deform_rigs", Stage::PostUpdate, false}}},
    {"voxel", {"scene", "input", "gamesys"},
     {{"voxel_world", Stage::Update, true}, {"voxel_stop", Stage::Last, false}}},
    {"cinematics", {"gamesys"},
     {{"cinematics", Stage::PostUpdate, true}, {"cinematics_restore", Stage::PreUpdate, true},
      {"cinematics_stop", Stage::Last, false}}},
}};
// clang-format on

void nothing_yet(ecs::World&) {}

}  // namespace

core::Module pending_module(std::string_view name) {
  auto row = std::find_if(kPending.begin(), kPending.end(), [&](const PendingModule& m) { return m.name == name; });
  if (row == kPending.end()) ecs::fatal("no pending module " + std::string(name));
  const PendingModule* m = &*row;
  return core::Module{std::string(m->name), std::vector<std::string>(m->requires_.begin(), m->requires_.end()),
                      [m](core::App& app) {
                        for (const PendingSystem& s : m->systems)
                          core::add_system(app, s.stage, std::string(s.name), nothing_yet, s.pausable);
                      }};
}

}  // namespace zub::engine
