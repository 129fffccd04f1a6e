#pragma once
// What the engine takes from the operating system, in one place. The engine was
// designed on Windows (APPDATA, USERPROFILE, .exe); this layer gives each of
// those its stand-in elsewhere so no other module reads the environment or
// tests the platform itself.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zub::platform {

// An environment variable, or nothing when it is unset. Empty values count as set.
std::optional<std::string> env(std::string_view name);

// The per-user settings folder "Zub": APPDATA/Zub, else $XDG_CONFIG_HOME/Zub, else ~/.config/Zub.
// Nothing when none of these can be found.
std::optional<std::filesystem::path> settings_dir();

// The per-user cache folder "Zub", for what can be made again: LOCALAPPDATA/Zub, else
// $XDG_CACHE_HOME/Zub, else ~/.cache/Zub. Nothing when none of these can be found.
std::optional<std::filesystem::path> cache_dir();

// The user's home: USERPROFILE, else HOME.
std::optional<std::filesystem::path> user_profile();

// The running program's own file.
std::optional<std::filesystem::path> executable_path();

// The suffix executables carry: ".exe" on Windows, nothing elsewhere.
std::string_view executable_suffix();

// `name` with the platform's executable suffix.
std::string executable_name(std::string_view name);

// The calling thread's stack: its lowest address and its size in bytes.
// Nothing where the system cannot tell. Can be slow; callers ask once per thread.
struct StackBounds {
  const char* low = nullptr;
  std::size_t size = 0;
};
std::optional<StackBounds> thread_stack_bounds();

// Asks that a large buffer about to be filled be backed by huge pages where the system
// offers them on request: far fewer page faults while it is written. Only a hint;
// nothing happens where there are none, and the buffer's contents are untouched.
void advise_huge_pages(void* data, std::size_t size);

// Has the kernel give the whole pages inside room no value holds yet now, so that
// several threads fault a large fresh array in side by side, rather than the one thread
// that later fills it meeting every first-write fault (the kernel zeroing each page) in
// turn. The bytes are unchanged; where the system cannot populate pages on request, a
// write of nothing is made to each page.
void fault_in_pages(void* data, std::size_t size) noexcept;

// For a program that builds a large world at its start: the heaps keep what is freed
// for the next blocks, blocks of up to 32 MiB among them, and grow by `room` bytes of
// address space beyond each need (nothing is touched, so no memory is used until it is
// written). A world's many allocations then meet fewer page faults, and the heaps of
// threads are widened less often. Under a limit on the address space nothing changes.
// Call it first thing, before any thread starts.
void keep_heap_room(std::size_t room);

}  // namespace zub::platform
