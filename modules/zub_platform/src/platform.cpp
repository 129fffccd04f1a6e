#include "zub/platform/platform.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#include <sys/mman.h>
#endif
#if defined(__linux__)
#include <malloc.h>
#endif

namespace zub::platform {

std::optional<std::string> env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

namespace {

// The first of Windows' folder, the XDG folder and the one under HOME whose variable
// is set and not empty, with "Zub" in it.
std::optional<std::filesystem::path> user_folder(const char* windows, const char* xdg, const char* under_home) {
  auto nonempty = [](std::string_view n) -> std::optional<std::string> {
    auto v = env(n);
    if (v && !v->empty()) return v;
    return std::nullopt;
  };
  if (auto w = nonempty(windows)) return std::filesystem::path(*w) / "Zub";
  if (auto x = nonempty(xdg)) return std::filesystem::path(*x) / "Zub";
  if (auto home = nonempty("HOME")) return std::filesystem::path(*home) / under_home / "Zub";
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> settings_dir() { return user_folder("APPDATA", "XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> cache_dir() { return user_folder("LOCALAPPDATA", "XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> user_profile() {
  for (auto name : {"USERPROFILE", "HOME"}) {
    auto v = env(name);
    if (v && !v->empty()) return std::filesystem::path(*v);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> executable_path() {
#if defined(_WIN32)
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  if (n == 0 || n >= 32768) return std::nullopt;
  return std::filesystem::path(std::wstring(buf, n));
#else
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
#endif
}

std::string_view executable_suffix() {
#if defined(_WIN32)
  return ".exe";
#else
  return "";
#endif
}

std::string executable_name(std::string_view name) {
  return std::string(name) + std::string(executable_suffix());
}

std::optional<StackBounds> thread_stack_bounds() {
#if defined(_WIN32)
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  if (low == 0 || high <= low) return std::nullopt;
  return StackBounds{reinterpret_cast<const char*>(low), static_cast<std::size_t>(high - low)};
#elif defined(__linux__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::nullopt;
  void* low = nullptr;
  std::size_t size = 0;
  int ok = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (ok != 0 || !low) return std::nullopt;
  return StackBounds{static_cast<const char*>(low), size};
#else
  return std::nullopt;
#endif
}

void advise_huge_pages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only the whole huge pages inside the buffer: the advice covers pages, and the
  // ones at either end may be shared with other allocations.
  constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (start + size) & ~(huge - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void keep_heap_room(std::size_t room) {
#if defined(__GLIBC__)
  // Under a limit on the address space the room would count against it for memory the
  // program may never use: then nothing changes.
  if (struct rlimit limit {}; ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return;
  // Blocks up to 32 MiB come from the heaps and go back to them when freed, rather than
  // being mapped on their own and faulted in afresh each time; larger ones (a whole
  // file read) are mapped as before.
  if (::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0) return;
  // Each growth of the heap takes the room beyond what it needs, and a trim leaves that
  // much free; the heaps of other threads are made whole at once rather than widened a
  // step at a time, each step changing the mappings while other threads fault pages in.
  ::mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(room, INT_MAX)));
#else
  (void)room;
#endif
}

namespace {

void populate(std::uintptr_t first, std::uintptr_t last) noexcept {
  constexpr std::uintptr_t page = 4096;
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0) return;
  if (errno != EINVAL) return;  // out of memory and the like: the first writes will say so
#endif
  // An atomic or of zero writes each page without changing what it holds.
  for (std::uintptr_t p = first; p < last; p += page)
    std::atomic_ref<unsigned char>(*reinterpret_cast<unsigned char*>(p)).fetch_or(0, std::memory_order_relaxed);
}

}  // namespace

void fault_in_pages(void* data, std::size_t size) noexcept {
  constexpr std::uintptr_t page = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t last = (start + size) & ~(page - 1);
  if (last <= first) return;
#if defined(__linux__)
  // Only the runs of pages not there yet: memory used before (a block the heap hands out
  // again) is mostly there already, and asking for a page that is costs nearly what its
  // fault does, while asking which are costs next to nothing.
  constexpr std::size_t batch = 256;
  unsigned char there[batch];
  for (std::uintptr_t at = first; at < last;) {
    const std::size_t pages = std::min<std::size_t>(batch, (last - at) / page);
    if (::mincore(reinterpret_cast<void*>(at), pages * page, there) != 0) {
      populate(at, last);
      return;
    }
    for (std::size_t i = 0; i < pages;) {
      if (there[i] & 1) {
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < pages && !(there[j] & 1)) ++j;
      populate(at + i * page, at + j * page);
      i = j;
    }
    at += pages * page;
  }
#else
  populate(first, last);
#endif
}

}  // namespace zub::platform
