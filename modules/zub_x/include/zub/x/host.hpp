#pragma once
// The interface through which the interpreter reaches the engine. The script
// runtime implements it (one object per script call, holding that call's
// context) and hands it to every entry point of the Interpreter, which passes
// it down unchanged. Every member answers a value or a failure text; the
// interpreter words the script error around that text.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/x/value.hpp"

namespace zub::x {

// A value, or the text of a failure.
using HostResult = std::expected<XValue, std::string>;

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  // 1. Whether `name` is one of the host's modules (exact, case-sensitive).
  virtual bool is_host_module(std::string_view name) = 0;
  // 2. Member of a host module: a call, a read without parentheses (no
  //    arguments) or an assignment (member "Set" + name, the value alone).
  virtual HostResult call_member(std::string_view module, std::string_view member, std::span<XValue> args) = 0;
  // 3. Output of a DISPLAY statement.
  virtual void display(std::string_view text) = 0;
  // 4. Text of a file brought in by TAKE, or none.
  virtual std::optional<std::string> read_source(std::string_view path) = 0;
  // 5. INVOKE (invoke true) or INSTANTIATE.
  virtual HostResult spawn(std::span<XValue> args, bool invoke) = 0;
  // 6. GetFeature, AddFeature, HasFeature, RemoveFeature, BeActive, IsActive.
  virtual HostResult feature_call(std::string_view name, std::span<XValue> args) = 0;
  // 7. A method call on a feature value.
  virtual HostResult call_script_method(const Feature& feature, std::string_view member, std::span<XValue> args) = 0;
  // 8. A field read on a feature value.
  virtual HostResult get_script_field(const Feature& feature, std::string_view name) = 0;
  // 9. An assignment to a field of a feature value.
  virtual HostResult set_script_field(const Feature& feature, std::string_view name, XValue value) = 0;

  // The calling script's step counter, set by the interpreter for each call:
  // text the host makes of the script's values counts against its budget.
  StepMeter steps;
};

// The host modules that the engine serves to scripts.
bool is_engine_host_module(std::string_view name);

// A host with no engine behind it: no host modules, DISPLAY collected and
// echoed to standard output, TAKE from files below a folder (never above it). For tools and
// tests that run scripts outside the engine.
class StandaloneHost : public ScriptHost {
 public:
  // The largest script file read, as large as a project file may be.
  static constexpr std::uint64_t max_source_bytes = std::uint64_t{1} << 30;

 public:
  // `root`: folder that TAKE paths are relative to (empty: current folder).
  explicit StandaloneHost(std::string root = {});

  bool is_host_module(std::string_view) override { return false; }
  HostResult call_member(std::string_view module, std::string_view member, std::span<XValue>) override;
  void display(std::string_view text) override;
  std::optional<std::string> read_source(std::string_view path) override;
  HostResult spawn(std::span<XValue>, bool) override { return std::unexpected(std::string("no engine to spawn in")); }
  HostResult feature_call(std::string_view, std::span<XValue>) override {
    return std::unexpected(std::string("no engine objects here"));
  }
  HostResult call_script_method(const Feature&, std::string_view, std::span<XValue>) override {
    return std::unexpected(std::string("no engine objects here"));
  }
  HostResult get_script_field(const Feature&, std::string_view) override {
    return std::unexpected(std::string("no engine objects here"));
  }
  HostResult set_script_field(const Feature&, std::string_view, XValue) override {
    return std::unexpected(std::string("no engine objects here"));
  }

  // Lines given to DISPLAY, when `echo` is false they are only collected.
  std::vector<std::string> lines;
  bool echo = true;

 private:
  std::string root_;
};

}  // namespace zub::x
