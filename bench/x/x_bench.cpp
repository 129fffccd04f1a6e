// The x interpreter against Lua 5.4 on the same programs: recursive calls, a
// counting loop, a small class's methods, an object used as a string-keyed
// table (alone, and with its keys joined and split after), text building, a
// quicksort written in the language, an object's keys
// taken out one by one (all at once, as a registry's churn, and in an object
// whose literal repeats a key), an n-body step over class objects, binary
// trees of class objects, and writes to the fields of another object. Then
// the shapes game scripts are made of: a grid's flood fill by recursion and
// its breadth-first searches over lists used as queues, an event bus of bound
// methods, an OBJECT of small OBJECT records keyed by name, trees of valued
// class objects walked by a function and a method, and an IF joining four
// field reads, or three list reads, with AND. Then a long text read one
// character at a time by its position. Last, game scripts written plainly,
// as a game's developer would: a unit state machine on text states, particles
// as OBJECT records of four FLOATs, a combat log's text, A* with a binary
// heap, an inventory kept sorted by insertion, tweens and timers, a dialogue
// tree keyed by text, a spatial hash grid of entity ids, an event queue with
// priorities, quest flags as an OBJECT of BOOLs, a damage formula table and a
// cache keyed by text with eviction. Then units thinking through the methods
// of their class, a score table keyed by texts made at run time and a scene
// tree walked by recursive calls of four and five arguments, and a crafting
// book whose recipes check and take their ingredients from a stockpile, and
// loot drops rolled by weight and counted in a bag under names joined at run
// time, its common items sold off every so often. Last, status effects
// ticking on units from lists rebuilt every turn, and villagers choosing
// what to do by utility scores of five arguments each. Then a tower defence
// whose towers shoot the first class instance in range from lists rebuilt
// every tick, and a market of OBJECT records keyed by name whose traders
// write every sale as a receipt text in a ledger keyed by trader. Last, a
// stash of gear as OBJECT records of six fields, worn, filtered by rebuilding
// the list, sorted by worth per weight and packed from the best end every tick,
// and a squad whose units weigh every enemy each tick through helpers of three
// and four arguments and a method of their own. Last, faction standings
// kept under keys joined from a hero's and a faction's names, moved by deeds
// looked up by name, each change of title written into the faction's news,
// and guards run by a behaviour tree of OBJECT nodes walked by a recursive
// tick, whose conditions read the guard's blackboard by a key held in the node.
// Then ability cooldowns kept under "unit:ability" keys and removed when they
// run out, a talk through a tree of lines written out as one growing text
// with the hero's name put in, a burning tile map of nested lists rebuilt
// from each tile's neighbours, timed events kept sorted by insertion and
// taken out of the middle, a behaviour tree of class instances that ride one
// base and answer Tick each their own way, console commands tokenized a
// character at a time and parsed, hits worked out in FLOAT temporaries
// through Math's functions, and a save game of unit records written as text
// and read back by splitting it. Then a quest log of nested OBJECTs moved
// along by events matched on text keys, heroes using lists of ability class
// instances through their methods, spawn waves on FLOAT timers with the dead
// taken out of the live list while it is walked, localised messages filled
// in by Replace and stamped with the time, a flow field over a flat list
// built outward from a moving goal and followed by units, and a turn order
// kept in a binary heap of records sifted by index maths. Then a bag screen
// sorted three ways by comparator functions handed to one merge sort, a chat
// box that trims, masks and wraps its messages into lines and drops the
// oldest, creatures whose states are texts run by tables of handler
// functions, damage over time on nested records changed in place, a crafting
// tree priced by recursion with the prices kept by name, a replay of inputs
// packed into integers by bit maths and played back, and dungeons of rooms
// placed by a random number maker of their own and carved into a flat map,
// and a flock of birds steered in VECTORs by the neighbours they can see.
// Then a town's economy in FLOAT prices rounded to cents with its money kept
// in INTEGER cents, a particle pool in parallel lists whose slots are handed
// out and taken back through a stack of free slots, a turn scheduler over a
// class tree three levels deep asked through small methods most of which a
// class higher up answers, fighting-game combos found in a ring buffer of
// pad inputs, boxes put in order by insertion sort and swept for touching
// pairs, a goal planner searching world states of BOOL facts copied and kept
// under texts, a level editor's undo and redo stacks of edit records, and
// hero stats with modifiers stacked by name and worked out again only when
// one of theirs came or went. Then a 2-D skeleton posed by six-FLOAT
// matrices in a flat list and its vertices blended between two bones, guards
// looking for thieves along Bresenham lines on a tile map, animation clips
// whose keyframe tracks are sampled by binary search, a card table shuffling,
// dealing and ranking poker hands by counts in small lists, a match-three
// board of nested lists cleared, dropped and refilled in cascades, a map's
// regions found again every turn by a disjoint-set forest in flat lists, a
// quadtree of class nodes rebuilt and asked by recursive methods every
// frame, and terrain chunks made from octaves of hashed value noise as the
// camera walks, counted by the biome a table of rules gives. Then bullets of
// class instances flying in FLOAT steps and taken out of the live list by
// index from the back, dialogue markup scanned by position into token records
// and rendered with a stack of open tags, heroes levelling along a FLOAT curve
// with stat sheets and kill counts kept by name, torch light added over a
// grid of nested lists with a FLOAT falloff, entity updates encoded as text
// into a ring buffer of a class and split back on the other end, and a
// box-pushing puzzle on a flat list of tiles with its moves on an undo stack.
// Then a camera of a class easing after the player in FLOATs through Math's
// functions and culling three layers of sprites, a turn-based battle of
// fighter classes carrying status effects that are class instances riding
// one base, a falling-block bot trying every rotation and column on a board
// of nested lists, snakes whose bodies are lists of cell records with the
// cells taken kept under "x,y" texts, a scoreboard redrawn as padded text
// every frame, and stat formulas cut into tokens a character at a time and
// evaluated by a recursive descent parser of a class. Then a terrain map
// autotiled by neighbour bitmasks looked up in a table of tile names, a hex
// map of records under "q,r" texts searched outward from a unit within its
// move points, a cloth of point class instances joined by sticks relaxed by
// Verlet steps, achievements unlocked by events handed to handlers by their
// text type, a timer scheduler of a class keeping timer records in a binary
// heap, and tweens of a class whose easing curves are functions kept in a
// table under their names. Then connect four played by negamax over a flat
// board whose moves are made and taken back, roads between towns kept as
// records under their names searched by Dijkstra over an open list, walkers
// of a class seeking along paths of waypoint records in FLOATs, a rhythm
// game judging presses against note records by timing windows with text
// grades and combos, and a dialogue box wrapping speeches by the lengths of
// their words and typing them out a few characters a frame. Then a
// platformer's bodies of a class and two that ride it moved an axis at a time
// against a list of box records, a race of car records steering by Math's
// angles with lap times written as padded text and standings kept in order
// by insertion, a farm of plot records growing crops looked up by name with
// a diary filled in from templates by Replace, sprites packed into atlas
// pages by shelves and their text manifest read back a character at a time,
// and a minesweeper bot over flat lists of text states opening areas through
// a queue. Then a day and night of FLOAT minutes lit by a table of phases
// with weather moving by a table of chances and timers of a class, fog of war
// lifted over a tile map by FLOAT rays from scouts of a class, agents of a
// class scoring actions by weighted response curves read by name through
// Math's functions, poker hands counted by rank and suit in OBJECT maps and
// named, a tower defence whose towers of three classes pick targets each by
// their own rule along a path of points, and an RPG's turns of skills riding
// one base with status records ticked by their kind. Then villagers run by a
// behaviour tree of class nodes returning text statuses over blackboard
// OBJECTs, circles of FLOAT records bounced and pushed apart through grid
// buckets kept under text cell keys, checkers moves generated over a list of
// rows with chained captures and chosen by negamax, a market of merchants
// pricing by scarcity with buyers haggling and text receipts in padded
// columns, a save game written as text lines and parsed back by Split, and a
// navigation mesh of rectangles searched by A* with its portals pulled tight
// by the funnel. Then a rogue-like's field of view cast in FLOAT slopes
// over a flat tile list by recursive calls of ten arguments, a tech tree of
// OBJECT records put in order by a topological sort and researched by
// factions, a text adventure's commands split into words and matched through
// tables of synonyms against rooms and items, a deck-building card game whose
// cards' effects are records handled by their op text, an entity-component
// store of OBJECTs keyed by entity id texts walked by systems, and L-system
// texts rewritten a character at a time and walked by a turtle with a stack.
//
// Both sides must print the same lines (Lua's last line, its time, aside):
// a program whose outputs differ is reported as an error, and the bench then
// exits with 1, since a ratio of two programs that compute different things
// means nothing.
//
// Each program is timed two ways. The work alone: Lua runs as a child
// process (lua5.4) and times itself with os.clock around the work, the x side
// is timed the same way, by the process's CPU clock (std::clock, what os.clock
// reads) around the run in this process, so neither side pays for start-up
// or compiling; this process keeps freed memory as the zub-x runner does
// (x_keep_freed_memory). The whole process: the zub-x runner and lua5.4
// each run the file as a child, timed by the wall clock from its start to
// its exit. The runs take turns within every repetition, the side going
// first alternating, so both see the same machine load. After the usual
// table the ratio x / Lua is printed per program for both timings: its min,
// median and max over the repetitions (ZUB_X_BENCH_REPS, 7 by default).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <expected>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "../spread.hpp"
#include "zub/x/host.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/parser.hpp"
#include "zub/x/value.hpp"

namespace {

const char* const programs[] = {"fib",     "sum",     "methods", "table",   "strings", "sort",  "keys",
                                "remove",  "registry", "repeated", "nbody",  "trees",   "fields", "flood",
                                "bus",     "records", "nodes",   "fieldand", "listand", "positions",
                                "states",  "particles", "combatlog", "astar", "inventory", "tweens",
                                "dialogue", "spatial", "events",  "quests",  "damage",  "cache",   "unitai",  "scores",  "scene",
                                "crafting", "loot", "buffs", "villagers", "waves", "market", "stash",
                                "squad",   "standings", "guards", "cooldowns", "banter", "tiles", "timeline",
                                "brains",  "commands", "strike", "savegame", "questlog", "abilities",
                                "spawner", "locale", "flowfield", "initiative", "bagsort", "chat", "handlers",
                                "afflictions", "recipes", "replay", "dungeon", "flock", "economy", "pool", "ranks",
                                "combos",  "sweep",   "planner", "undo",    "statmods", "bones", "sight",
                                "anim",    "cards",   "match3",  "regions", "quadtree", "noise",
                                "bullets", "markup",  "leveling", "lighting", "netmsg", "sokoban",
                                "camera",  "battle",  "tetris",  "snake",   "hud",     "formulas",
                                "autotile", "hexgrid", "cloth",  "achieve", "scheduler", "easing",
                                "connect4", "roads",   "follow",  "rhythm",  "typewriter",
                                "platformer", "racing", "farm",   "atlas",   "mines",
                                "weather", "fog",     "utility", "poker",   "towers",  "skills",
                                "btree",   "physics", "checkers", "shop",   "serial",  "navmesh",
                                "shadowcast", "techtree", "adventure", "deckbuild", "ecs", "lsystem"};

std::string script_path(const std::string& name, const char* extension) {
  return std::string(ZUB_X_BENCH_SCRIPTS) + "/" + name + extension;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What one run of a side gave: its CPU time in ms, the last line printed and
// every line printed.
struct Run {
  double ms = 0;
  std::string result;
  std::vector<std::string> output;
};

std::expected<Run, std::string> run_x_once(const zub::x::Program& program, const std::string& path) {
  zub::x::StandaloneHost host;
  host.echo = false;
  zub::x::Interpreter interpreter(path);
  std::clock_t start = std::clock();
  auto ran = interpreter.run_program(program, host);
  std::clock_t stop = std::clock();
  if (!ran) return std::unexpected(zub::x::fmt_x_error(interpreter.attach_file(ran.error())));
  return Run{1000.0 * double(stop - start) / CLOCKS_PER_SEC, host.lines.empty() ? "" : host.lines.back(),
             host.lines};
}

// What a child process gave: its wall time in ms, what it printed on both
// streams, and whether it exited with 0.
struct Child {
  double wall_ms = 0;
  std::string out;
  bool ok = false;
};

// Runs a fixed program with its arguments (no shell), reading its output
// through a pipe, timed by the wall clock from the spawn to the reaping.
std::expected<Child, std::string> run_child(std::vector<std::string> argv) {
  int fds[2];
  if (pipe(fds) != 0) return std::unexpected("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return std::unexpected("cannot start " + argv[0]);
  }
  Child c;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    c.out.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const auto stop = std::chrono::steady_clock::now();
  c.wall_ms = std::chrono::duration<double, std::milli>(stop - start).count();
  c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return c;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  return lines;
}

// The Lua side: its own os.clock figure of the work, and its whole process.
struct LuaRun {
  Run work;
  double wall_ms = 0;
};

std::expected<LuaRun, std::string> run_lua_once(const std::string& name) {
  auto child = run_child({"lua5.4", script_path(name, ".lua")});
  if (!child) return std::unexpected(child.error());
  std::vector<std::string> lines = lines_of(child->out);
  if (!child->ok || lines.size() < 2) return std::unexpected("lua5.4 failed: " + child->out);
  const double seconds = std::stod(lines.back());
  lines.pop_back();
  std::string result = lines.back();
  return LuaRun{Run{1000.0 * seconds, std::move(result), std::move(lines)}, child->wall_ms};
}

// The x side as a whole process: the zub-x runner on the file.
std::expected<Run, std::string> run_x_process(const std::string& name) {
  auto child = run_child({ZUB_X_RUNNER, script_path(name, ".zx")});
  if (!child) return std::unexpected(child.error());
  std::vector<std::string> lines = lines_of(child->out);
  if (!child->ok || lines.empty()) return std::unexpected("zub-x failed: " + child->out);
  std::string result = lines.back();
  return Run{child->wall_ms, std::move(result), std::move(lines)};
}

// Per program, the times of both sides in every repetition.
struct Pairs {
  std::vector<double> x, lua;            // the work alone, CPU ms
  std::vector<double> x_wall, lua_wall;  // whole processes, wall ms
  std::string x_result, lua_result, x_process_result;
  bool same_output = true;  // in every repetition, all three printed the same lines
};
std::map<std::string, Pairs> pairs;
// Set when any program failed or its sides printed different lines.
bool any_failed = false;

int repetitions() {
  const char* env = std::getenv("ZUB_X_BENCH_REPS");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 7;
}

double median(std::vector<double> v) { return zub::bench::spread_of(std::move(v)).median; }

// x / Lua per repetition.
std::vector<double> ratios_of(const std::vector<double>& x, const std::vector<double>& lua) {
  std::vector<double> ratios;
  for (size_t i = 0; i < x.size() && i < lua.size(); ++i) ratios.push_back(lua[i] > 0 ? x[i] / lua[i] : 0.0);
  return ratios;
}

// One benchmark iteration is one repetition: the x side in this process, the
// Lua process and the zub-x process once each, the side going first taking
// turns. The manual time is the x side's work.
void run_pair(benchmark::State& state, const std::string& name) {
  std::string path = script_path(name, ".zx");
  auto program = zub::x::parse_program(read_file(path));
  if (!program) {
    state.SkipWithError(zub::x::fmt_x_error(program.error()).c_str());
    return;
  }
  Pairs& p = pairs[name];
  p = {};
  bool x_first = true;
  for (auto _ : state) {
    std::expected<Run, std::string> x, xp;
    std::expected<LuaRun, std::string> lua;
    if (x_first) {
      x = run_x_once(*program, path);
      xp = run_x_process(name);
      lua = run_lua_once(name);
    } else {
      lua = run_lua_once(name);
      xp = run_x_process(name);
      x = run_x_once(*program, path);
    }
    x_first = !x_first;
    if (!x || !xp || !lua) {
      any_failed = true;
      state.SkipWithError((!x ? x.error() : !xp ? xp.error() : lua.error()).c_str());
      return;
    }
    state.SetIterationTime(x->ms / 1000.0);
    p.x.push_back(x->ms);
    p.lua.push_back(lua->work.ms);
    p.x_wall.push_back(xp->ms);
    p.lua_wall.push_back(lua->wall_ms);
    p.x_result = x->result;
    p.x_process_result = xp->result;
    p.lua_result = lua->work.result;
    if (x->output != lua->work.output || xp->output != lua->work.output) p.same_output = false;
  }
  if (p.x.empty()) return;
  // A ratio of two programs that do not compute the same thing means nothing.
  if (!p.same_output) {
    any_failed = true;
    state.SkipWithError(fmt::format("the sides print different lines; the last ones: x {}, zub-x {}, Lua {}", p.x_result,
                                    p.x_process_result, p.lua_result)
                            .c_str());
    return;
  }
  state.counters["lua_ms"] = median(p.lua);
  state.counters["ratio"] = median(ratios_of(p.x, p.lua));
  state.counters["wall_ratio"] = median(ratios_of(p.x_wall, p.lua_wall));
}

// The front end alone: tokenizing and parsing a larger script.
std::string generated_script(int classes) {
  std::string s;
  for (int i = 0; i < classes; ++i)
    s += fmt::format(
        "CREATE Enemy{0} RIDE Actor [\n"
        "  PUBLIC FLOAT Speed: 5.0\n"
        "  EDIT STRING Name: \"enemy {0}\"\n"
        "  INDEX Targets\n"
        "  VOID CREATE Update(FLOAT dt)[\n"
        "    IF (Speed > 0 AND NOT Stopped)[ Position: Position + Direction * Speed * dt ]\n"
        "    ELSE IF (Speed == 0)[ Speed: Speed + 1.5e-1 ]\n"
        "    GRAB e IN Targets[ DISPLAY[\"hit\", e.Name, {{a: 1, b: [1, 2, 3]}}] ]\n"
        "    LOOP (i < 10)[ i: i + 1 Total: Total + Math.Sin(i) * 2 ]\n"
        "  ]\n"
        "]\n",
        i);
  return s;
}

void BM_parse(benchmark::State& state) {
  std::string source = generated_script(int(state.range(0)));
  for (auto _ : state) {
    auto program = zub::x::parse_program(source);
    if (!program) {
      state.SkipWithError(program.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(program->expr_count);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}
BENCHMARK(BM_parse)->Arg(200)->Unit(benchmark::kMillisecond);

// A text of 128,000 characters read at every position, all of them one byte
// (0) or with one of two bytes in every eight (1): a read costs the same
// wherever it lies, so the time grows with the reads, not with the reads times
// the text.
void BM_text_positions(benchmark::State& state) {
  const bool wide = state.range(0) == 1;
  auto program = zub::x::parse_program(fmt::format(
      "STRING T: \"{}\"\n"
      "GRAB i IN 14 [ T: T + T ]\n"
      "INTEGER CREATE Read()[\n"
      "  INTEGER i: 0\n"
      "  INTEGER n: T.Length()\n"
      "  INTEGER seen: 0\n"
      "  LOOP (i < n)[\n"
      "    IF (T[i] == \"a\")[ seen: seen + 1 ]\n"
      "    i: i + 1\n"
      "  ]\n"
      "  GIVE seen\n"
      "]\n",
      wide ? "abcdef\u00e9" : "abcdefgh"));
  if (!program) {
    state.SkipWithError(program.error().message.c_str());
    return;
  }
  zub::x::StandaloneHost host;
  host.echo = false;
  zub::x::Interpreter interpreter("positions.zx");
  if (!interpreter.run_program(*program, host)) {
    state.SkipWithError("program failed");
    return;
  }
  for (auto _ : state) {
    auto seen = interpreter.call_function("Read", {}, host);
    if (!seen) {
      state.SkipWithError(seen.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(seen->as_int());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * (wide ? 7 : 8) * (1 << 14));
}
BENCHMARK(BM_text_positions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Resident memory of this process in MiB.
double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A game that builds linked structures every frame: 10k objects that each
// hold themselves, dropped at the end of the frame. Resident memory at the
// start and the end should be the same.
void BM_cycles(benchmark::State& state) {
  auto program = zub::x::parse_program(
      "CREATE Frame()[\n"
      "  GRAB i IN 10000 [\n"
      "    OBJECT O: {n: i}\n"
      "    O.me: O\n"
      "  ]\n"
      "]\n");
  if (!program) {
    state.SkipWithError(program.error().message.c_str());
    return;
  }
  const int frames = int(state.range(0));
  for (auto _ : state) {
    zub::x::StandaloneHost host;
    host.echo = false;
    zub::x::Interpreter interpreter("cycles.zx");
    if (!interpreter.run_program(*program, host)) {
      state.SkipWithError("program failed");
      return;
    }
    double start = 0;
    for (int frame = 0; frame < frames; ++frame) {
      if (!interpreter.call_function("Frame", {}, host)) {
        state.SkipWithError("Frame failed");
        return;
      }
      if (frame == 0) start = resident_mib();
    }
    state.counters["rss_start_MiB"] = start;
    state.counters["rss_end_MiB"] = resident_mib();
  }
}
BENCHMARK(BM_cycles)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The console table, then one line per program and timing: the median times
// of both sides and the ratio x / Lua over the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    table("CPU time of the work alone, both sides timed by the process clock, taking turns", false);
    table("Wall time of the whole process (zub-x and lua5.4 on the file), taking turns", true);
  }

 private:
  static void table(const char* title, bool whole) {
    std::printf("\n%s\n", title);
    std::printf("%-10s %10s %10s %8s %8s %8s %5s  %s\n", "program", "x (ms)", "Lua (ms)", "min", "median", "max",
                "reps", "results");
    for (const char* name : programs) {
      auto it = pairs.find(name);
      if (it == pairs.end() || it->second.x.empty()) continue;
      const Pairs& p = it->second;
      const std::vector<double>& x = whole ? p.x_wall : p.x;
      const std::vector<double>& lua = whole ? p.lua_wall : p.lua;
      const std::string& x_result = whole ? p.x_process_result : p.x_result;
      const zub::bench::Spread spread = zub::bench::spread_of(ratios_of(x, lua));
      std::string same = p.same_output ? "both " + x_result : "DIFFER: x " + x_result + ", Lua " + p.lua_result;
      std::printf("%-10s %10.2f %10.2f %8.2f %8.2f %8.2f %5zu  %s\n", name, median(x), median(lua), spread.min,
                  spread.median, spread.max, x.size(), same.c_str());
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The x side in this process runs with the memory the zub-x runner keeps.
  zub::x::x_keep_freed_memory();
  const int reps = repetitions();
  for (const char* p : programs) {
    std::string name = p;
    benchmark::RegisterBenchmark(("x_vs_lua/" + name).c_str(), [name](benchmark::State& s) { run_pair(s, name); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(reps);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return any_failed ? 1 : 0;
}
