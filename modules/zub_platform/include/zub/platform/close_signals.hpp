#pragma once
// The signals that ask a program to end (the terminal closed, an ssh connection
// dropped, Ctrl+C, Ctrl+\, kill) reach the program's own close, which keeps its work,
// instead of ending it at once.

namespace zub::platform {

// Catches SIGHUP, SIGINT, SIGQUIT and SIGTERM, each unless it was ignored when the
// program started (nohup, a job started in the background).
void catch_close_signals();
// True once for each time one of them came since the last call.
bool take_close_signal();
// Whether one came that `take_close_signal` has not taken yet; any thread may ask.
bool close_signal_pending();

}  // namespace zub::platform
