// The coroutine executor: runs a coroutine's own body with an explicit stack
// of blocks, so that a WAIT can give control back to the host and the next
// resume carries on after it.

#include <cmath>

#include "internal.hpp"

namespace zub::x {

namespace {

CoEntry block_entry(const SBlock* b) {
  CoEntry e;
  e.kind = CoEntry::Kind::Block;
  e.block = b;
  return e;
}

}  // namespace

// Each pass of the loop handles the entry on top of co.blocks. The place reached is kept in those
// entries and the variables in co.slots, so returning from WAIT loses nothing. True means out is
// set to finished or waiting; false means an error was raised.
bool InterpreterState::resume(CoroutineState& co, ResumeOutcome& out) {
  // Counting starts anew here, so the budget bounds one resume and not the whole life of the
  // coroutine.
  steps = kStepsFrom;
  Frame f{co.slots.data(), co.self.get(), &globals};
  auto& blocks = co.blocks;

  // EXIT (true) or SKIP (false): leave blocks up to the innermost LOOP or GRAB.
  auto unwind = [&](bool exit, uint32_t line) {
    while (!blocks.empty()) {
      CoEntry& e = blocks.back();
      if (e.kind == CoEntry::Kind::Block) {
        // A block's round is ended before its entry goes, as at the normal end of a block.
        end_round(e.block, f);
        blocks.pop_back();
        continue;
      }
      // EXIT drops the loop's entry, so the enclosing block goes on after it. SKIP keeps the
      // entry, so the next pass tests the condition again or takes the next item.
      if (exit) {
        if (e.kind == CoEntry::Kind::Grab) f.slots[e.stmt->slot] = XValue();
        blocks.pop_back();
      }
      return true;
    }
    return fail(line, "EXIT/SKIP used outside of LOOP or GRAB");
  };

  while (!blocks.empty()) {
    // A push or pop may make this reference invalid, so whatever is needed from e is read or
    // written before either.
    CoEntry& e = blocks.back();
    if (t_x_collection_due) [[unlikely]] {
      // A block with no statement left has no line to report and gives 0.
      uint32_t line = e.kind != CoEntry::Kind::Block ? e.stmt->line
                      : e.next < e.block->stmts.size() ? e.block->stmts[e.next]->line
                                                        : 0;
      if (!safe_point(line)) return false;
    }
    switch (e.kind) {
      case CoEntry::Kind::Block: {
        e.scope_open = true;
        if (e.next >= e.block->stmts.size()) {
          end_round(e.block, f);
          blocks.pop_back();
          continue;
        }
        // The position moves on before the statement runs: a WAIT at index 2 leaves next at 3,
        // where the following resume starts.
        const SNode* s = e.block->stmts[e.next++];
        if (++steps > step_budget) return fail_budget(s->line);
        switch (s->op) {
          case SOp::If: {
            const SBlock* chosen = nullptr;
            for (const auto& [cond, body] : s->branches) {
              XValue c;
              if (!eval(cond, f, c)) return false;
              if (is_truthy(c)) {
                chosen = body;
                break;
              }
            }
            if (!chosen) chosen = s->else_body;
            // The branch is only pushed; once it is popped, this block goes on with its next
            // statement.
            if (chosen) blocks.push_back(block_entry(chosen));
            continue;
          }
          case SOp::Loop: {
            CoEntry l;
            l.kind = CoEntry::Kind::Loop;
            l.stmt = s;
            l.block = s->body;
            // The condition is not tested here but when the entry comes to the top, so the body
            // may run zero times.
            blocks.push_back(std::move(l));
            continue;
          }
          case SOp::Grab: {
            XValue source;
            if (!eval(s->expr, f, source)) return false;
            CoEntry g;
            g.kind = CoEntry::Kind::Grab;
            g.stmt = s;
            g.block = s->body;
            // The source is evaluated once; later rounds read only what is stored in g.
            if (!grab_items(source, s->line, g)) return false;
            blocks.push_back(std::move(g));
            continue;
          }
          case SOp::Give:
            // With the stack empty, a later resume has nothing to run and finishes at once.
            blocks.clear();
            out = ResumeOutcome::finished();
            return true;
          case SOp::Exit:
          case SOp::Skip:
            if (!unwind(s->op == SOp::Exit, s->line)) return false;
            continue;
          case SOp::Wait: {
            XValue v;
            if (!eval(s->expr, f, v)) return false;
            if (!v.is_number()) return fail(s->line, "WAIT needs a number of seconds");
            double secs = v.number_value();
            // NaN and negative waits become 0, so -1.5 waits 0 seconds.
            if (std::isnan(secs) || secs < 0) secs = 0;
            out = ResumeOutcome::waiting(secs);
            return true;
          }
          default: {
            XValue give;
            if (exec(s, f, give) == Flow::Error) return false;
            continue;
          }
        }
      }
      case CoEntry::Kind::Loop: {
        const SNode* s = e.stmt;
        // The round itself costs a step, so a loop with an empty body still meets the budget.
        if (++steps > step_budget) return fail_budget(s->line);
        XValue c;
        if (!eval(s->expr, f, c)) return false;
        if (is_truthy(c)) {
          blocks.push_back(block_entry(s->body));
        } else {
          blocks.pop_back();
        }
        continue;
      }
      case CoEntry::Kind::Grab: {
        const SNode* s = e.stmt;
        e.scope_open = false;
        if (++steps > step_budget) return fail_budget(s->line);
        XValue item;
        bool more;
        if (e.counting) {
          // A count of 3 gives 0, 1 and 2, then ends the loop.
          more = int64_t(e.next) < e.count;
          if (more) item = XValue::integer(int64_t(e.next++));
        } else {
          more = e.next < e.items.size();
          if (more) item = std::move(e.items[e.next++]);  // each item is read once
        }
        if (!more) {
          f.slots[s->slot] = XValue();
          blocks.pop_back();
          continue;
        }
        f.slots[s->slot] = std::move(item);
        e.scope_open = true;
        blocks.push_back(block_entry(s->body));
        continue;
      }
    }
  }
  out = ResumeOutcome::finished();
  return true;
}

}  // namespace zub::x
