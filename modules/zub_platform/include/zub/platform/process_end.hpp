#pragma once
// The end of a process that has written out everything it means to.

namespace zub::platform {

// Ends the process at once with `status`, as _exit does: no exit handlers, no
// destructors, nothing more is written. The kernel gives an ending process's memory
// back on one thread, page by page, which for a world of a gigabyte takes longer than
// the rest of its end; so a process holding much private memory first stops its other
// threads where they are and hands the memory back on several at once. Where they
// cannot all be stopped, it ends as it is. The caller flushes its output first. Under
// the address sanitizer it ends as a return from main does, leak check included.
[[noreturn]] void end_process_now(int status) noexcept;

// Starts, while the caller still waits on other work, the helpers end_process_now hands
// memory back on, so that the end does not wait for new threads to be scheduled. Only
// where the process holds much memory; they wait, doing nothing, until the end.
void prepare_process_end() noexcept;

}  // namespace zub::platform
