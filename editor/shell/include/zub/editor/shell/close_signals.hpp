#pragma once
// The signals that ask a program to end (the terminal closed, an ssh connection
// dropped, Ctrl+C, Ctrl+\, kill) reach the editor's close sequence, which saves every
// open document, instead of ending it at once with the edits gone.

namespace zub::editor {

// Catches SIGHUP, SIGINT, SIGQUIT and SIGTERM, each unless it was ignored when the
// editor started (nohup, a job started in the background).
void catch_close_signals();
// True once for each time one of them came since the last call.
bool take_close_signal();

}  // namespace zub::editor
