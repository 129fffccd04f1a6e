#pragma once
// A ScriptHost for tests: records what scripts hand to the host and answers
// from tables the test fills in.

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zub/x/host.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/parser.hpp"

namespace zub::x::test {

struct TestHost : ScriptHost {
  std::vector<std::string> lines;                       // DISPLAY output
  std::map<std::string, std::string> files;             // TAKE sources
  std::vector<std::string> calls;                       // "Module.Member(args)" of host members
  std::function<HostResult(std::string_view, std::string_view, std::span<XValue>)> member;

  bool is_host_module(std::string_view name) override { return is_engine_host_module(name); }
  HostResult call_member(std::string_view module, std::string_view m, std::span<XValue> args) override {
    std::string c = std::string(module) + "." + std::string(m) + "(";
    for (size_t i = 0; i < args.size(); ++i) c += (i ? ", " : "") + fmt_x_value(args[i]);
    calls.push_back(c + ")");
    if (member) return member(module, m, args);
    return XValue::null();
  }
  void display(std::string_view text) override { lines.emplace_back(text); }
  std::optional<std::string> read_source(std::string_view path) override {
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  HostResult spawn(std::span<XValue> args, bool invoke) override {
    if (args.empty()) return std::unexpected(std::string("what to spawn?"));
    calls.push_back(std::string(invoke ? "INVOKE " : "INSTANTIATE ") + fmt_x_value(args[0]));
    return x_value_feature("Object", 7);
  }
  HostResult feature_call(std::string_view name, std::span<XValue> args) override {
    if (name == "GetFeature" && args.size() == 1) return x_value_feature(fmt_x_value(args[0]), 42);
    return std::unexpected(std::string("no such feature"));
  }
  HostResult call_script_method(const Feature& f, std::string_view m, std::span<XValue>) override {
    if (m == "Ping") return XValue::string(f.name->text + " pong");
    return std::unexpected(std::string("no method"));
  }
  std::map<std::string, XValue> script_fields;
  HostResult get_script_field(const Feature&, std::string_view name) override {
    auto it = script_fields.find(std::string(name));
    if (it == script_fields.end()) return std::unexpected(std::string("no field"));
    return it->second;
  }
  HostResult set_script_field(const Feature&, std::string_view name, XValue v) override {
    if (name == "Locked") return std::unexpected(std::string("read only"));
    script_fields[std::string(name)] = std::move(v);
    return XValue::null();
  }
};

// `text` with every `mark` in it written as `by`.
inline std::string with(std::string text, std::string_view mark, std::string_view by) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
  return text;
}

// `tree` (an expression whose operands are marked `$`) with every marked
// operand read through a list made on the spot (`$a` as `[a][0]`), which no
// short way reads in place.
inline std::string wrapped_operands(const char* tree) {
  std::string general;
  for (const char* t = tree; *t; ++t) {
    if (*t != '$') {
      general += *t;
      continue;
    }
    // The operand runs to the end of its name, member or item.
    const char* end = ++t;
    while (std::isalnum(static_cast<unsigned char>(*end)) || *end == '.') ++end;
    if (*end == '[') end = std::strchr(end, ']') + 1;
    general += "[" + std::string(t, end) + "][0]";
    t = end - 1;
  }
  return general;
}

// Runs a whole program in a fresh interpreter.
struct ScriptRun {
  TestHost host;
  Interpreter interp{"test.zx"};
  std::optional<XError> error;

  explicit ScriptRun(std::string_view source) { run(source); }
  // With a host prepared by the test (its tables and callbacks are taken over).
  ScriptRun(std::string_view source, TestHost prepared) : host(std::move(prepared)) { run(source); }

  void run(std::string_view source) {
    auto program = parse_program(source);
    if (!program) {
      error = program.error();
      return;
    }
    auto r = interp.run_program(*program, host);
    if (!r) error = r.error();
  }
  std::string out() const {
    std::string s;
    for (size_t i = 0; i < host.lines.size(); ++i) s += (i ? "\n" : "") + host.lines[i];
    return s;
  }
  std::string message() const { return error ? error->message : std::string(); }
};

// Runs a whole program, checks its message and output, and that nothing it made is
// still alive once its interpreter is gone.
inline void expect_run_frees_all(const std::string& name, std::string_view source, std::string_view message,
                                 std::string_view out) {
  const size_t before = x_live_objects();
  {
    ScriptRun run(source);
    EXPECT_EQ(run.message(), message) << name;
    EXPECT_EQ(run.out(), out) << name;
  }
  EXPECT_EQ(x_live_objects(), before) << name;
}

// Runs `a` and `b` (programs meant to do the same by other paths) with the step
// budget ending at every step, until both run to their end: the same lines, steps,
// and, where they stop, the same message and line.
inline void expect_same_at_every_budget(const std::string& a, const std::string& b) {
  auto pa = parse_program(a), pb = parse_program(b);
  ASSERT_TRUE(pa) << a;
  ASSERT_TRUE(pb) << b;
  uint64_t done_at = 0;
  for (uint64_t allowed = 0;; ++allowed) {
    TestHost ha, hb;
    Interpreter ia("test.zx"), ib("test.zx");
    ia.set_steps(Interpreter::kStepBudget - allowed);
    ib.set_steps(Interpreter::kStepBudget - allowed);
    auto ra = ia.run_program(*pa, ha);
    auto rb = ib.run_program(*pb, hb);
    ASSERT_EQ(bool(ra), bool(rb)) << a << allowed;
    EXPECT_EQ(ha.lines, hb.lines) << a << allowed;
    EXPECT_EQ(ia.steps(), ib.steps()) << a << allowed;
    if (!ra) {
      EXPECT_EQ(ra.error().message, rb.error().message) << a << allowed;
      EXPECT_EQ(ra.error().line, rb.error().line) << a << allowed;
    }
    // Past the steps the whole run takes, a larger budget changes nothing.
    if (ra || ra.error().message.find("too long") == std::string::npos) {
      if (!done_at) done_at = allowed;
      if (allowed > done_at + 2) break;
    }
  }
}

// `text` with each MARK(x) written as `open` x `close`.
inline std::string marked(std::string text, const std::string& mark, const std::string& open,
                          const std::string& close) {
  const std::string head = mark + "(";
  for (size_t at; (at = text.find(head)) != std::string::npos;) {
    const size_t end = text.find(')', at);
    text.replace(at, end + 1 - at, open + text.substr(at + head.size(), end - at - head.size()) + close);
  }
  return text;
}

// Each program of `calls` after `lead`, run in a function so that its names
// are locals, the same at every budget with each RECV(r) written as `r` and as
// `[r][0]` (computed, so the general way), and freeing all it made.
inline void expect_locals_as_computed(const std::string& lead, std::span<const char* const> calls) {
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    const std::string text = lead + "CREATE Main()[\n" + call + "]\nMain()\n";
    expect_same_at_every_budget(marked(text, "RECV", "", ""), marked(text, "RECV", "[", "][0]"));
    const size_t before = x_live_objects();
    { ScriptRun run(marked(text, "RECV", "", "")); }
    EXPECT_EQ(x_live_objects(), before);
  }
}

// Every tree (its operands marked `$`) in every form (where `@E` stands for
// the tree) in `lead` (where `@FORM` stands for the form): as it is, and with
// its operands wrapped (see wrapped_operands), the same at every budget.
inline void expect_trees_as_wrapped(const std::string& lead, std::span<const char* const> trees,
                                    std::span<const char* const> forms) {
  for (const char* tree : trees)
    for (const char* form : forms) {
      const std::string go = with(lead, "@FORM", form);
      expect_same_at_every_budget(with(go, "@E", with(tree, "$", "")), with(go, "@E", wrapped_operands(tree)));
    }
}

}  // namespace zub::x::test
