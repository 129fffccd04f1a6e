#pragma once
// The script runtime: one ScriptInstance per entity that carries a Script, the
// loading of an instance and the calling of one of its functions. The systems
// that decide when those happen live in systems.hpp.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/resource/file_cache.hpp"
#include "zub/resource/resources.hpp"
#include "zub/x/ast.hpp"
#include "zub/x/error.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/value.hpp"

namespace zub::script {

using ecs::Entity;
using ecs::World;
using x::XValue;

using FileTime = std::filesystem::file_time_type;

// A script field value as the editor edits it and a Script component saves it:
// Bool, Integer, Float, Vector, Text.
using EditValue = gamesys::FieldValue;

struct ScriptTimer {
  bool repeat = false;
  double interval = 0;
  std::string function;
  std::vector<XValue> arguments;
  std::uint64_t id = 0;
  double due = 0;  // on Time's elapsed clock
};

struct RunningCoroutine {
  x::Coroutine state;
  std::uint64_t id = 0;
  double wake = 0;  // may run once elapsed >= wake
};

struct PendingCoroutineStart {
  std::string function;
  std::uint64_t id = 0;
  std::vector<XValue> arguments;
};

// What a host call asks to be done once the script call has returned.
struct DestroyRequest {
  Entity entity;
};
struct SceneChange {
  gamesys::SceneRequest request;
};
struct AddTimer {
  ScriptTimer timer;
};
struct CancelTimer {
  std::uint64_t id = 0;
};
struct StartCoroutine {
  PendingCoroutineStart start;
};
struct StopCoroutine {
  std::uint64_t id = 0;
};
using HostRequest = std::variant<DestroyRequest, SceneChange, AddTimer, CancelTimer, StartCoroutine, StopCoroutine>;

// One parse of a script file, shared read-only by every instance of that file.
using SharedProgram = std::shared_ptr<const x::Program>;

// The methods of a class for FixedUpdate, Update, LateUpdate and Init, in that order.
using EventMethods = std::array<x::Interpreter::Method, 4>;

struct ScriptInstance {
  // The script's file, trimmed: the interpreter's own name for it.
  const std::string& path() const { return interpreter.file(); }
  std::vector<ScriptTimer> timers;
  std::vector<RunningCoroutine> running;
  std::vector<PendingCoroutineStart> pending_starts;
  std::optional<XValue> value;  // the script class's instance
  x::Interpreter interpreter{std::shared_ptr<const std::string>()};
  std::optional<FileTime> modified;
  bool init_done = false;
  bool failed = true;
  SharedProgram program;  // kept alive for the interpreter
  // A class instance's methods for the events called on it again and again (those of
  // every frame: FixedUpdate, Update, LateUpdate; and Init), each looked up once, when a
  // bit of `event_looked` says so: no decl where the class has none.
  EventMethods event_methods{};
  std::uint8_t event_looked = 0;
};

using InstanceMap = std::unordered_map<Entity, ScriptInstance>;

// Parsed programs by file (resource_identity) and file time, so that instances of one
// file share one syntax tree however they name it. Entries expire when the last instance lets go.
struct ProgramCache {
  struct Entry {
    std::optional<FileTime> modified;
    std::weak_ptr<const x::Program> program;
  };
  std::unordered_map<std::string, Entry> entries;
  // What one pass of the scripts learnt of each script file it named: its time and
  // identity, asked of the file system once however many instances name it.
  struct FileFacts {
    std::optional<FileTime> modified;
    std::string identity;
    // The path as named, one string for every instance that names it this pass.
    std::shared_ptr<const std::string> path;
    // The class an instance of the file makes, picked once for the program it
    // was picked in (held, so that no other program can take its address).
    SharedProgram class_program;
    const x::ClassDecl* script_class = nullptr;
  };
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, FileFacts, PathHash, std::equal_to<>> pass_files;
  // The file found last: a scene's instances name one file one after another, and
  // comparing with the last costs less than hashing the path.
  std::pair<const std::string, FileFacts>* last_file = nullptr;
  // How instances of one class, loaded from one path, take one set of saved names:
  // which are EDIT fields, and the warning line for each that is not. Matched once
  // per pass for every instance that saved the same names.
  struct SavedNames {
    x::Ref<x::Class> cls;  // held, so that no other class can take its address
    std::string path;
    std::vector<std::string> names;  // in the component's order
  };
  // An instance's own class, path and saved values, looked up without copying them.
  struct SavedNamesOf {
    const x::Class* cls;
    std::string_view path;
    const std::map<std::string, EditValue>& values;
  };
  struct SavedNamesHash {
    using is_transparent = void;
    std::size_t operator()(const SavedNames& k) const;
    std::size_t operator()(const SavedNamesOf& k) const;
  };
  struct SavedNamesEqual {
    using is_transparent = void;
    bool operator()(const SavedNames& a, const SavedNames& b) const;
    bool operator()(const SavedNamesOf& a, const SavedNames& b) const;
    bool operator()(const SavedNames& a, const SavedNamesOf& b) const { return (*this)(b, a); }
  };
  using SavedPlan = std::vector<std::string>;  // per name: the warning, or empty for an EDIT field
  std::unordered_map<SavedNames, SavedPlan, SavedNamesHash, SavedNamesEqual> saved_plans;
  // The plan found last: copies of one object save the same names one after another,
  // and comparing with the last costs less than hashing them.
  const std::pair<const SavedNames, SavedPlan>* last_plan = nullptr;
  // The event methods of the class made last: a class's methods never change, so a
  // scene's instances of one class share one look-up.
  x::Ref<x::Class> events_class;  // held, so that no other class can take its address
  EventMethods class_events{};
  // Forgets the files' facts and the plans: the next pass asks the file system again.
  void start_pass() {
    pass_files.clear();
    last_file = nullptr;
    saved_plans.clear();
    last_plan = nullptr;
    events_class = {};
  }
  FileFacts& file_facts(const resource::Resources& resources, std::string_view path);
  // find_script_class of `program` for the file `path`, whose facts file_facts gave this
  // pass: kept in them, so that the file is not looked up again for it.
  static const x::ClassDecl* script_class(FileFacts& facts, std::string_view path, const SharedProgram& program);
  // The facts of `path` if this pass named it already; null otherwise.
  FileFacts* pass_file(std::string_view path);
};

struct ScriptInfo;

struct ScriptRuntime {
  static constexpr std::string_view type_name = "zub_script::ScriptRuntime";
  InstanceMap instances;
  resource::FileCache<std::shared_ptr<const ScriptInfo>> description_cache;  // by file and stem, read once however named
  double last_reload_check = 0;
  float fixed_accumulator = 0;
  ProgramCache programs;
};

// Always returns an instance; on failure it is reported to Console and comes back failed.
ScriptInstance load_script_instance(World& world, Entity entity, std::string_view path,
                                    const std::optional<resource::Resources>& resources,
                                    ProgramCache* programs = nullptr);

// Calls `function` when the instance is usable and has it; errors mark the instance
// failed and go to Console. The instance must not be in `instances` during the call.
// The arguments are moved from.
void call_script_event(World& world, Entity entity, ScriptInstance& instance, std::string_view function,
                       std::span<XValue> arguments, const std::optional<resource::Resources>& resources,
                       InstanceMap* instances);

// The script (global function without a class, method of the class chain with one)
// defines `function`.
bool instance_has_function(ScriptInstance& instance, std::string_view function);
// Parameter count of that function, or none.
std::optional<std::size_t> instance_function_arity(ScriptInstance& instance, std::string_view function);
// Calls the script's `function` with `host`, the arguments moved from; none when the
// script does not define it.
std::optional<x::XResult<XValue>> call_instance_function(ScriptInstance& instance, std::string_view function,
                                                         std::span<XValue> arguments, x::ScriptHost& host);

void report_script_error(World& world, std::string_view path, const x::XError& error);
// Pushes one Console line with source "x".
void push_console(World& world, std::uint8_t level, std::string text);

// Applies the timer and coroutine requests to the instance; keeps the others in order.
void apply_instance_requests(ScriptInstance& instance, std::vector<HostRequest>& requests);
// Applies Destroy and Scene requests in order and empties the list.
void apply_world_requests(World& world, std::vector<HostRequest>& requests);

// The last path component without its final extension ("a/b.zx" -> "b", ".zx" -> ".zx").
std::string file_stem(std::string_view path);
// Leading and trailing Unicode white space removed.
std::string trim_path(std::string_view path);
std::string_view trim_view(std::string_view path);

// The process-wide counter of timer and coroutine ids; the first id is 1.
std::uint64_t next_script_handle();

}  // namespace zub::script
