/*
 * Loads a script file into an instance tied to an entity, finds and calls its functions, and
 * carries out what those calls asked for. Loading goes from the file to a parsed program, runs its
 * top level, makes the script class if there is one, lays the entity's saved values over it and
 * then looks up its event methods. Calls gather host requests in a list that is applied once the
 * script has returned, first to the instance and then to the world. An optional ProgramCache
 * shares parses, file facts, saved-name matches and event methods between instances. An event that
 * ends in an error marks its instance failed, and call_script_event skips it afterwards.
 */
#include "zub/core/error_naming.hpp"
#include "zub/script/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <ranges>

#include <fmt/format.h>

#include "zub/core/app.hpp"
#include "zub/core/log.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/script/editor.hpp"
#include "zub/script/host.hpp"
#include "zub/x/fields.hpp"
#include "zub/x/parser.hpp"

namespace zub::script {

namespace {

// Handles start at 1, and the atomic increment gives concurrent callers different ones.
std::atomic<std::uint64_t> g_next_handle{1};

// Length of the Unicode white space character at s[i], or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  // U+0085 and U+00A0 take two bytes in UTF-8 and the others three. No entry is the start of
  // another, so their order doesn't matter.
  static constexpr std::string_view wide[] = {
      "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  // Where plain char is signed, bytes from 0x80 up would be negative and pass for ASCII without
  // this cast.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) ? 1 : 0;
  // substr stops at the end of `s`, so a sequence cut off there compares unequal instead of being
  // read past the end.
  for (std::string_view w : wide)
    if (s.substr(i, w.size()) == w) return w.size();
  return 0;
}

std::size_t white_space_before(std::string_view s, std::size_t end) {
  if (end > 0 && static_cast<unsigned char>(s[end - 1]) < 0x80) return white_space_at(s, end - 1);
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (white_space_at(s, end - len) == len) return len;
  return 0;
}

// The parsed program of `path`: the shared one when the cache holds it for the
// same file time, else read and parsed now.
// `facts` are the cache's file facts of `path` this pass (null without a cache).
std::expected<SharedProgram, std::string> shared_program(World& world, ProgramCache* cache,
                                                         const ProgramCache::FileFacts* facts, const std::string& path,
                                                         const resource::Resources& resources,
                                                         const std::optional<FileTime>& modified) {
  // Only a known file time (or a pack, whose files never change) makes a parse reusable.
  bool reusable = cache && (modified || resources.holds_pack());
  // By file, so that its names (spellings, links) share one parse. The facts stay in
  // place while the program is read and parsed, so the key is not copied.
  static const std::string no_key;
  // `reusable` implies a cache, and load_script_instance passes facts whenever it passes a cache,
  // so `facts` isn't null where it is read here.
  const std::string& key = reusable ? facts->identity : no_key;
  if (reusable) {
    auto it = cache->entries.find(key);
    // The cache doesn't keep a program alive: once nothing else owns it, lock() gives null and the
    // file is parsed again. A changed file time has the same effect, and the entry is then
    // overwritten below.
    if (it != cache->entries.end() && it->second.modified == modified)
      if (auto program = it->second.program.lock()) return program;
  }
  auto text = resource::read_resource_text(resources, path);
  if (!text) {
    push_console(world, core::console_level::error, context_naming(text.error(), std::string(path), path).chain());
    // The message has already gone to the console, so the error text is empty and only tells the
    // caller to stop.
    return std::unexpected(std::string());
  }
  auto parsed = x::parse_program(*text);
  if (!parsed) {
    x::XError e = std::move(parsed.error());
    // With the file set, report_script_error doesn't put the path in front of the line.
    e.file = path;
    report_script_error(world, path, e);
    return std::unexpected(std::string());
  }
  SharedProgram program = std::make_shared<const x::Program>(std::move(*parsed));
  if (reusable) cache->entries[key] = ProgramCache::Entry{modified, program};
  return program;
}

// Walks from the instance's own class up through its parents, so a field declared in a subclass
// hides one of the same name further up. Null if no class in the chain declares it.
const x::FieldDecl* field_declaration(const x::Instance& inst, std::string_view name) {
  for (const x::Class* c = inst.cls.get(); c; c = c->parent.get())
    for (const x::FieldDecl& fd : c->decl->fields)
      if (fd.name.str() == name) return &fd;
  return nullptr;
}

// A hash, not a scan: a scene may save a different set of names on every entity.
std::size_t saved_names_hash(const x::Class* cls, std::string_view path, const auto& names) {
  // The class counts by address, not by name: two classes that share a name but are separate
  // objects get separate plans.
  std::size_t key = std::hash<const void*>{}(cls);
  // The mix depends on order, so "a", "b" and "b", "a" hash differently. Both kinds of key supply
  // their names in the order of the saved map, which makes their hashes agree.
  auto mix = [&key](std::string_view s) { key = (key ^ std::hash<std::string_view>{}(s)) * 0x9E3779B97F4A7C15ull; };
  mix(path);
  for (std::string_view n : names) mix(n);
  return key;
}

// Matches the saved names to the instance's class: the one routine for every instance,
// with or without a cache to keep the match in.
ProgramCache::SavedPlan make_saved_plan(const x::Instance& inst, std::string_view path,
                                        const std::map<std::string, EditValue>& values) {
  // Holds one string for each saved name, in the map's order: empty if the value may be applied,
  // else the warning to print. With `hp` an EDIT field and `old` no longer declared, the plan is
  // an empty string followed by the line about `old`. apply_saved_edit_values walks plan and map
  // side by side, so neither may skip a name.
  ProgramCache::SavedPlan plan;
  plan.reserve(values.size());
  for (const auto& [name, saved] : values) {
    // A field that still exists but has lost its EDIT marker is ignored just like one that was
    // removed.
    const x::FieldDecl* decl = field_declaration(inst, name);
    plan.push_back(decl && decl->marker == x::FieldMarker::Edit
                       ? std::string()
                       : fmt::format("{}: `{}` has a saved value but isn't an EDIT field (any more); ignoring it",
                                     path, name));
  }
  return plan;
}

// Finds the plan in the cache or makes it at the first need. Without a cache the plan is stored in
// `local`, which has to live as long as the returned reference is used.
const ProgramCache::SavedPlan& saved_plan(ProgramCache* programs, ProgramCache::SavedPlan& local,
                                          const x::Instance& inst, const std::string& path,
                                          const std::map<std::string, EditValue>& values) {
  if (!programs) return local = make_saved_plan(inst, path, values);
  // This key is put together without building a list of names; that list is made only when the
  // lookup misses.
  const ProgramCache::SavedNamesOf of{inst.cls.get(), path, values};
  // When one instance after another has the same class, path and names, a single comparison
  // replaces the hashing.
  if (const auto* last = programs->last_plan; last && ProgramCache::SavedNamesEqual{}(of, last->first))
    return last->second;
  auto found = programs->saved_plans.find(of);
  if (found == programs->saved_plans.end()) {
    ProgramCache::SavedNames names{.cls = inst.cls, .path = path, .names = {}};
    names.names.reserve(values.size());
    for (const auto& value : values) names.names.push_back(value.first);
    found = programs->saved_plans.emplace(std::move(names), make_saved_plan(inst, path, values)).first;
  }
  // last_plan points into saved_plans, so whatever removes that entry has to reset the pointer
  // too.
  programs->last_plan = &*found;
  return found->second;
}

// Overwrites the fields of a freshly made instance with the values saved on the entity's Script
// component. A value that can't be applied costs a warning and leaves the field as the script's
// own code set it. A script without a class instance has no fields to fill and is left alone.
void apply_saved_edit_values(World& world, Entity entity, ScriptInstance& instance, ProgramCache* programs) {
  if (!instance.value || !instance.value->is(x::XKind::Instance)) return;
  // Read in place: nothing below touches the entities' components (a scene
  // has an instance for every script, and copying their values was most of this).
  auto script = world.get<gamesys::Script>(entity);
  if (!script || script->values.empty()) return;
  x::Instance& inst = instance.value->as_instance();
  ProgramCache::SavedPlan local;
  const ProgramCache::SavedPlan& plan = saved_plan(programs, local, inst, instance.path(), script->values);
  // Looked up at the first warning and kept for the rest: a scene's instances often
  // warn for several saved names each.
  ecs::ExclusiveGuard<core::Console> console;
  // Kept apart from the guard so that a world without a console is asked once, not again at each
  // warning.
  bool console_looked = false;
  // push_console looks up the console by itself, so the loop turns to it only when this guard came
  // back empty.
  auto console_for_warning = [&]() -> core::Console* {
    if (!console_looked) {
      console = world.get_resource_mut<core::Console>();
      console_looked = true;
    }
    return console ? &*console : nullptr;
  };
  std::size_t i = 0;
  for (const auto& [name, saved] : script->values) {
    // The index moves on for ignored names too, which keeps it level with the map.
    const std::string& ignored = plan[i++];
    if (!ignored.empty()) {
      // The plan keeps the line: the console copies it into room of its own.
      if (core::Console* c = console_for_warning()) c->push_copy(core::console_level::warning, "x", ignored);
      else push_console(world, core::console_level::warning, ignored);
      continue;
    }
    std::optional<XValue> converted;
    // A field without a known type and a value that the conversion refuses both leave `converted`
    // empty and end in the same warning.
    if (auto type = x::instance_field_type(inst, name)) converted = edit_value_to_x_value(*type, saved);
    if (converted) {
      x::instance_set_field(inst, name, std::move(*converted));
    } else {
      std::string line = fmt::format(
          "{}: the saved value for `{}` doesn't fit its type any more; using the script's default", instance.path(), name);
      if (core::Console* c = console_for_warning()) c->push(core::console_level::warning, "x", std::move(line));
      else push_console(world, core::console_level::warning, std::move(line));
    }
  }
}

// The events whose methods an instance keeps, in the order of EventMethods.
constexpr std::array<std::string_view, std::tuple_size_v<EventMethods>> kKeptEvents{"FixedUpdate", "Update",
                                                                                    "LateUpdate", "Init"};
// One bit for each kept event, bit i standing for kKeptEvents[i]: four events give (1 << 4) - 1 =
// 15. The mask is a uint8_t, so it has room for eight events.
constexpr std::uint8_t kAllEventsLooked = (1u << kKeptEvents.size()) - 1;

// Gives a fresh class instance its event methods, looked up once for its class in a pass.
void keep_class_events(ScriptInstance& instance, ProgramCache& programs) {
  if (!instance.value || !instance.value->is(x::XKind::Instance)) return;
  const x::Ref<x::Class>& cls = instance.value->as_instance().cls;
  // Only the latest class is remembered: instances of classes A, A, B, A cause three rounds of
  // lookups. An event that the class lacks is stored as an empty Method, which find_function takes
  // for "not defined".
  if (programs.events_class.get() != cls.get()) {
    for (std::size_t i = 0; i < kKeptEvents.size(); ++i)
      programs.class_events[i] =
          instance.interpreter.find_method(*instance.value, kKeptEvents[i]).value_or(x::Interpreter::Method{});
    programs.events_class = cls;
  }
  instance.event_methods = programs.class_events;
  // Covers the missing events as well, so find_function doesn't search for them again.
  instance.event_looked = kAllEventsLooked;
}

// What `function` is in the script: a method of a class instance, those of the kept
// events found once; or a global function, looked up each time, as the
// script may set it anew.
struct Found {
  const x::FunctionDecl* decl = nullptr;  // none: not defined
  std::optional<x::Interpreter::Method> method;
};

Found find_function(ScriptInstance& instance, std::string_view function) {
  // Without a class instance only the script's global functions count. With one, globals aren't
  // consulted, even if the class lacks the method.
  if (!instance.value) {
    auto global = instance.interpreter.global(function);
    if (global && global->is(x::XKind::Function)) return {global->as_function().decl.get(), std::nullopt};
    return {};
  }
  if (!instance.value->is(x::XKind::Instance)) return {};
  const auto* event = std::ranges::find(kKeptEvents, function);
  if (event == kKeptEvents.end()) {
    auto m = instance.interpreter.find_method(*instance.value, function);
    return m ? Found{m->decl, m} : Found{};
  }
  const auto at = static_cast<std::size_t>(event - kKeptEvents.begin());
  x::Interpreter::Method& kept = instance.event_methods[at];
  // The bit records that the lookup was made, whatever it found; an empty `kept` alone couldn't
  // tell "missing" from "not looked up yet". For "LateUpdate" `at` is 2 and the bit is 4.
  // Instances loaded without a cache fill their slots here, at the first use of each event.
  if (!(instance.event_looked & (1u << at))) {
    kept = instance.interpreter.find_method(*instance.value, function).value_or(x::Interpreter::Method{});
    instance.event_looked |= static_cast<std::uint8_t>(1u << at);
  }
  return kept.decl ? Found{kept.decl, kept} : Found{};
}

}  // namespace

std::size_t ProgramCache::SavedNamesHash::operator()(const SavedNames& k) const {
  return saved_names_hash(k.cls.get(), k.path, k.names);
}
// Must give the same hash as the overload above for the same class, path and names, or lookups
// would miss plans that exist.
std::size_t ProgramCache::SavedNamesHash::operator()(const SavedNamesOf& k) const {
  return saved_names_hash(k.cls, k.path, std::views::keys(k.values));
}
bool ProgramCache::SavedNamesEqual::operator()(const SavedNames& a, const SavedNames& b) const {
  return a.cls.get() == b.cls.get() && a.path == b.path && a.names == b.names;
}
// Compares the names and not the values saved under them: an entity with hp = 5 and another with
// hp = 9 share one plan.
bool ProgramCache::SavedNamesEqual::operator()(const SavedNamesOf& a, const SavedNames& b) const {
  return a.cls == b.cls.get() && a.path == b.path &&
         std::ranges::equal(std::views::keys(a.values), b.names);
}

// Tries the file asked for last before searching the map, which helps when instances of one script
// follow each other. Null means that no facts are held for this spelling of the path.
ProgramCache::FileFacts* ProgramCache::pass_file(std::string_view path) {
  if (last_file && last_file->first == path) return &last_file->second;
  auto it = pass_files.find(path);
  if (it == pass_files.end()) return nullptr;
  last_file = &*it;
  return &it->second;
}

// Asks the resources for a file's time and identity once and then answers from pass_files, so
// instances loaded in the same pass agree on the file time even if the file changes meanwhile.
// Entries go by the path as spelled; two spellings of one file have separate facts but can meet
// again in `identity`, the key of the parse cache.
ProgramCache::FileFacts& ProgramCache::file_facts(const resource::Resources& resources, std::string_view path) {
  if (FileFacts* known = pass_file(path)) return *known;
  auto made = pass_files.try_emplace(std::string(path)).first;
  last_file = &*made;
  FileFacts& facts = made->second;
  facts.modified = resource::resource_modified_time(resources, path);
  facts.identity = resource::resource_identity(resources, path);
  facts.path = std::make_shared<const std::string>(path);
  return facts;
}

const x::ClassDecl* ProgramCache::script_class(FileFacts& facts, std::string_view path, const SharedProgram& program) {
  // The class is searched for again only when the file has a different program. A null result is
  // remembered too, so a file without a script class isn't searched for each instance. Storing the
  // program also keeps alive the tree that script_class points into.
  if (facts.class_program != program) {
    facts.script_class = x::find_script_class(*program, file_stem(path));
    facts.class_program = program;
  }
  return facts.script_class;
}

std::uint64_t next_script_handle() { return g_next_handle.fetch_add(1); }

std::string trim_path(std::string_view path) { return std::string(trim_view(path)); }

std::string_view trim_view(std::string_view path) {
  std::size_t begin = 0, end = path.size();
  while (begin < end) {
    std::size_t n = white_space_at(path, begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    std::size_t n = white_space_before(path, end);
    if (n == 0) break;
    end -= n;
  }
  return path.substr(begin, end - begin);
}

// File name without folders and last extension, split at either kind of slash: "scripts/player.x"
// gives "player" and "a.b.x" gives "a.b". A name whose only dot comes first, like ".x", is kept
// whole.
std::string file_stem(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

void push_console(World& world, std::uint8_t level, std::string text) {
  if (auto console = world.get_resource_mut<core::Console>()) {
    console->push(level, "x", std::move(text));
    return;
  }
  // Without a console the message goes to the log, as a warning whatever its level.
  log::get("zub_script")->warn("[x] {}", text);
}

void report_script_error(World& world, std::string_view path, const x::XError& error) {
  std::string line =
      error.file.empty() ? fmt::format("{}: {}", path, x::fmt_x_error(error)) : x::fmt_x_error(error);
  push_console(world, core::console_level::error, std::move(line));
}

// Returns an instance in every case; problems go to the console instead of to the caller. `failed`
// is cleared only at the very end, so the early returns leave it as ScriptInstance sets it up.
ScriptInstance load_script_instance(World& world, Entity entity, std::string_view path,
                                    const std::optional<resource::Resources>& resources, ProgramCache* programs) {
  // Looked up once: the path is hashed for each of a scene's instances.
  ProgramCache::FileFacts* facts = programs && resources ? &programs->file_facts(*resources, path) : nullptr;
  // Made with its file's interpreter, whose name for the file the instances of a pass share.
  ScriptInstance instance{.interpreter = facts ? x::Interpreter(facts->path) : x::Interpreter(std::string(path))};
  if (!resources) {
    push_console(world, core::console_level::error, fmt::format("{}: no project resources available", path));
    return instance;
  }
  // Set before the parse, so an instance whose script doesn't parse still carries the time of the
  // file that was tried.
  instance.modified = facts ? facts->modified : resource::resource_modified_time(*resources, path);
  auto program = shared_program(world, programs, facts, instance.path(), *resources, instance.modified);
  if (!program) return instance;
  // The cache holds programs only weakly; this reference keeps the parsed tree alive while the
  // instance uses it.
  instance.program = *program;

  std::vector<HostRequest> requests;
  HostContext host(world, entity, resources, requests, nullptr);
  std::optional<x::XError> error;
  // The top level runs before the class is instantiated by name. A file without a script class is
  // no error: `value` stays empty and find_function then looks among the globals.
  if (auto ran = instance.interpreter.run_program(*instance.program, host); !ran) {
    error = instance.interpreter.attach_file(std::move(ran.error()));
  } else if (const x::ClassDecl* cls = facts ? ProgramCache::script_class(*facts, path, instance.program)
                                              : x::find_script_class(*instance.program, file_stem(path))) {
    auto made = instance.interpreter.instantiate_by_name(cls->name.str(), {}, host);
    if (made)
      instance.value = std::move(*made);
    else
      error = instance.interpreter.attach_file(std::move(made.error()));
  }
  // Timers and coroutines cannot start from the top level or a constructor:
  // apply_world_requests drops them.
  apply_world_requests(world, requests);
  // Checked after the requests are applied: what the script asked for before it failed is still
  // carried out.
  if (error) {
    report_script_error(world, instance.path(), *error);
    return instance;
  }
  // Comes after the constructor, which would otherwise overwrite the saved values with the
  // script's defaults.
  apply_saved_edit_values(world, entity, instance, programs);
  if (programs) keep_class_events(instance, *programs);
  instance.failed = false;
  return instance;
}

// The instance isn't const because the lookup may fill in its kept event methods.
bool instance_has_function(ScriptInstance& instance, std::string_view function) {
  return find_function(instance, function).decl != nullptr;
}

// A result of 0 means defined without parameters; nullopt means not defined.
std::optional<std::size_t> instance_function_arity(ScriptInstance& instance, std::string_view function) {
  if (const x::FunctionDecl* f = find_function(instance, function).decl) return f->params.size();
  return std::nullopt;
}

// The outer optional tells whether the function exists, the inner result whether the call
// succeeded. find_function sets `method` only for a class instance, so `value` is present where it
// is dereferenced.
std::optional<x::XResult<XValue>> call_instance_function(ScriptInstance& instance, std::string_view function,
                                                         std::span<XValue> arguments, x::ScriptHost& host) {
  Found found = find_function(instance, function);
  if (!found.decl) return std::nullopt;
  if (found.method) return instance.interpreter.call_method(*instance.value, *found.method, arguments, host);
  return instance.interpreter.call_function_moving(function, arguments, host);
}

void call_script_event(World& world, Entity entity, ScriptInstance& instance, std::string_view function,
                       std::span<XValue> arguments, const std::optional<resource::Resources>& resources,
                       InstanceMap* instances) {
  if (instance.failed) return;
  std::vector<HostRequest> requests;
  HostContext host(world, entity, resources, requests, instances);
  auto result = call_instance_function(instance, function, arguments, host);
  // An event that the script doesn't define is skipped silently and doesn't count as a failure.
  if (!result) return;
  // The instance takes its requests first, because apply_world_requests empties the list and drops
  // timers and coroutines. Both steps also run after a failed call, for what was asked before the
  // error.
  apply_instance_requests(instance, requests);
  apply_world_requests(world, requests);
  if (!*result) {
    // Later events return at the top of this function, so an error that would recur on each call
    // is reported once.
    instance.failed = true;
    report_script_error(world, instance.path(), result->error());
  }
}

void apply_instance_requests(ScriptInstance& instance, std::vector<HostRequest>& requests) {
  // Most calls ask for nothing: they make no list.
  if (requests.empty()) return;
  std::vector<HostRequest> kept;
  // Handled in the order they were made, so a script can add a timer and cancel it, or start a
  // coroutine and stop it, within a single call.
  for (HostRequest& request : requests) {
    if (auto* add = std::get_if<AddTimer>(&request)) {
      instance.timers.push_back(std::move(add->timer));
    } else if (auto* cancel = std::get_if<CancelTimer>(&request)) {
      std::erase_if(instance.timers, [&](const ScriptTimer& t) { return t.id == cancel->id; });
    } else if (auto* start = std::get_if<StartCoroutine>(&request)) {
      instance.pending_starts.push_back(std::move(start->start));
    } else if (auto* stop = std::get_if<StopCoroutine>(&request)) {
      // The coroutine may be running already or still be waiting for its start, so both lists are
      // searched. An id found in neither changes nothing.
      std::erase_if(instance.running, [&](const RunningCoroutine& c) { return c.id == stop->id; });
      std::erase_if(instance.pending_starts, [&](const PendingCoroutineStart& s) { return s.id == stop->id; });
    } else {
      kept.push_back(std::move(request));
    }
  }
  // Hands back only the requests meant for the world, in their original order.
  requests = std::move(kept);
}

void apply_world_requests(World& world, std::vector<HostRequest>& requests) {
  if (requests.empty()) return;
  std::vector<HostRequest> list = std::move(requests);
  requests.clear();
  for (HostRequest& request : list) {
    if (auto* destroy = std::get_if<DestroyRequest>(&request)) {
      // The entity may already be gone: destroyed twice in one call, or removed along with a
      // parent earlier in this list.
      if (world.is_alive(destroy->entity)) scene::despawn_recursive(world, destroy->entity);
    } else if (auto* change = std::get_if<SceneChange>(&request)) {
      gamesys::queue_scene_request(world, std::move(change->request));
    }
  }
}

}  // namespace zub::script
