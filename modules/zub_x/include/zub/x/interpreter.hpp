#pragma once
// The interpreter of one loaded script.
//
// Typical use by a host:
//   auto program = parse_program(source);            // XResult<Program>
//   Interpreter interp("player.zx");
//   interp.run_program(*program, host);              // top level: classes, functions, globals
//   auto self = interp.instantiate_by_name("Player", {}, host);
//   interp.call_method(*self, "Update", {XValue::number(dt)}, host);
// Every entry point returns XResult<...>; errors of the entry points carry the
// interpreter's file name (run_program leaves that to the caller).
//
// Programs are compiled on first use into an internal tree whose names are
// resolved to slots; the syntax tree itself is only read, so one parsed
// Program may serve several interpreters, and they share what is compiled of
// it (each keeps its own globals and instances).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/x/ast.hpp"
#include "zub/x/error.hpp"
#include "zub/x/host.hpp"
#include "zub/x/value.hpp"

namespace zub::x {

struct InterpreterState;
struct CoroutineState;

// A started coroutine. Owned by the host, resumed with resume_coroutine of the
// interpreter that started it.
class Coroutine {
 public:
  Coroutine();
  explicit Coroutine(std::unique_ptr<CoroutineState> s);
  Coroutine(Coroutine&&) noexcept;
  Coroutine& operator=(Coroutine&&) noexcept;
  ~Coroutine();
  CoroutineState* state() const { return s_.get(); }

 private:
  std::unique_ptr<CoroutineState> s_;
};

struct ResumeOutcome {
  enum class Kind : uint8_t { Finished, Waiting };
  Kind kind = Kind::Finished;
  double seconds = 0;  // for Waiting: never negative, never NaN

  static ResumeOutcome finished() { return {}; }
  static ResumeOutcome waiting(double s) { return {Kind::Waiting, s}; }
  bool is_finished() const { return kind == Kind::Finished; }
};

class Interpreter {
 public:
  static constexpr uint64_t kStepBudget = 5000000;
  static constexpr uint32_t kMaxDepth = 200;

  explicit Interpreter(std::string file);
  // The same, the file's name shared with others that hold it (null: no name).
  explicit Interpreter(std::shared_ptr<const std::string> file);
  ~Interpreter();
  Interpreter(Interpreter&&) noexcept;
  Interpreter& operator=(Interpreter&&) noexcept;
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Registers the program's classes and functions, builds every class, then
  // runs the other top-level statements. Does not reset the step counter and
  // does not attach the file name.
  XResult<void> run_program(const Program& program, ScriptHost& host);

  // Entry points for the script host. Each resets the step counter (but
  // start_coroutine), and attaches the file name to its errors.
  XResult<XValue> instantiate_by_name(std::string_view class_name, std::vector<XValue> args, ScriptHost& host);
  XResult<XValue> call_method(const XValue& receiver, std::string_view method, std::vector<XValue> args,
                              ScriptHost& host);
  XResult<XValue> call_function(std::string_view name, std::vector<XValue> args, ScriptHost& host);
  // A method looked up and compiled once, for a host that calls it often: valid
  // for the instances of the class it was found on, in this interpreter.
  struct Method {
    const FunctionDecl* decl = nullptr;
    const void* compiled = nullptr;
  };
  // `receiver`'s method `name` (inherited ones included); none when `receiver`
  // is no instance or has no such method.
  std::optional<Method> find_method(const XValue& receiver, std::string_view name);
  // As call_method by name, with `method` found on `receiver`'s class; `args`
  // are moved from.
  XResult<XValue> call_method(const XValue& receiver, const Method& method, std::span<XValue> args, ScriptHost& host);
  // As call_function, with `args` moved from.
  XResult<XValue> call_function_moving(std::string_view name, std::span<XValue> args, ScriptHost& host);
  bool has_function(std::string_view name) const;
  // `receiver` null: a global function.
  XResult<Coroutine> start_coroutine(const XValue* receiver, std::string_view name, std::vector<XValue> args,
                                     ScriptHost& host);
  XResult<ResumeOutcome> resume_coroutine(Coroutine& co, ScriptHost& host);
  // Sets a field of a script instance from outside, with the declared-type check.
  XResult<void> assign_instance_field(const XValue& target, std::string_view field, XValue value);

  // The error with this interpreter's file when it has none.
  XError attach_file(XError e) const;

  const std::string& file() const;
  // Names of the classes declared so far, in no particular order.
  std::vector<std::string> class_names() const;
  // The value of a global, or none.
  std::optional<XValue> global(std::string_view name) const;

  // Names the compiled code this interpreter runs: interpreters of one parsed
  // program on one thread share it; 0 before it has compiled anything.
  uint64_t code_id() const;

  uint64_t steps() const;
  void set_steps(uint64_t steps);
  uint64_t step_budget() const;
  uint32_t depth() const;
  uint64_t rng_state() const;
  int64_t noise_seed() const;

 private:
  std::unique_ptr<InterpreterState> s_;
};

}  // namespace zub::x
