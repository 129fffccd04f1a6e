#pragma once
// Test support for driving the real editor window under xvfb-run with xdotool: the
// tools it needs, and a shell script that starts the editor, finds its 1480-point
// main window as $wid, runs the actions and ends the editor as closing it would.

#include <filesystem>
#include <string>
#include <vector>

namespace zub::editor::testing {

inline bool have_window_tools() {
  for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/xprop", "/usr/bin/xwininfo"})
    if (!std::filesystem::exists(tool)) return false;
  return true;
}

// `command` is the quoted editor command line; `actions` a shell fragment run once
// the window is there ($wid, $editor); the script prints "editor ended <status>".
inline std::string editor_window_script(const std::string& command, const std::string& actions) {
  return command +
         " & editor=$!; wid=; "
         "for i in $(seq 1 240); do for w in $(xdotool search --class zub-editor 2>/dev/null); do "
         "  case \"$(xwininfo -id $w 2>/dev/null)\" in *'Width: 1480'*) wid=$w;; esac; done; "
         "  [ -n \"$wid\" ] && break; sleep 0.25; done; "
         "[ -z \"$wid\" ] && { echo 'no window'; kill $editor; exit 1; }; " +
         actions + " kill $editor; wait $editor; echo \"editor ended $?\"";
}

}  // namespace zub::editor::testing
