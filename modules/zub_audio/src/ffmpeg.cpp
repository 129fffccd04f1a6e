#include "ffmpeg.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <optional>

namespace zub::audio {
namespace {

struct Library {
  const char* name;
  std::string soname;
};

// Loading order: each library after the ones it uses.
enum Lib { avutil, swresample, avcodec, avformat, kLibCount };

std::array<Library, kLibCount> real_libraries() {
  auto so = [](const char* base, int major) { return fmt::format("lib{}.so.{}", base, major); };
  return {{{"avutil", so("avutil", LIBAVUTIL_VERSION_MAJOR)},
           {"swresample", so("swresample", LIBSWRESAMPLE_VERSION_MAJOR)},
           {"avcodec", so("avcodec", LIBAVCODEC_VERSION_MAJOR)},
           {"avformat", so("avformat", LIBAVFORMAT_VERSION_MAJOR)}}};
}

// Libraries stay loaded for the life of the process once every function is found (a
// decoder may run on any thread at any time). A failed load lets go of its handles, but
// nothing is unmapped: the libraries' start-up, and their dependencies', may have left
// threads and state behind (an OpenMP pool) that unmapping would pull from under them.
Result<Ffmpeg> load(const std::array<Library, kLibCount>& libs) {
  std::array<void*, kLibCount> handles{};
  auto release = [&] {
    for (void* h : handles)
      if (h) dlclose(h);
  };
  for (int i = 0; i < kLibCount; ++i) {
    handles[i] = dlopen(libs[i].soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handles[i]) {
      // dlerror's text lives only until the next dl call, and letting go calls dlclose.
      const char* said = dlerror();
      const std::string why = said ? said : "no reason given";
      release();
      return fail("FFmpeg's {} library ({}) could not be loaded: {}", libs[i].name, libs[i].soname, why);
    }
  }
  Ffmpeg ff;
  std::optional<Error> missing;
  auto resolve = [&](Lib lib, const char* symbol, auto& slot) {
    if (missing) return;
    void* p = dlsym(handles[lib], symbol);
    if (!p) {
      missing = Error(fmt::format("FFmpeg's {} library ({}) lacks the function {}", libs[lib].name,
                                  libs[lib].soname, symbol));
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
  };
#define ZUB_FFMPEG_RESOLVE(lib, fn) resolve(lib, #fn, ff.fn);
  ZUB_FFMPEG_FUNCTIONS(ZUB_FFMPEG_RESOLVE)
#undef ZUB_FFMPEG_RESOLVE
  if (missing) {
    release();
    return std::unexpected(std::move(*missing));
  }
  ff.av_log_set_level(AV_LOG_QUIET);
  return ff;
}

std::mutex swap_mutex;
std::optional<std::array<Library, kLibCount>> swapped;  // under swap_mutex
std::optional<Ffmpeg> swapped_load;                     // under swap_mutex, kept for its callers

}  // namespace

Result<const Ffmpeg*> ffmpeg() {
  {
    std::lock_guard lock(swap_mutex);
    if (swapped) {
      Result<Ffmpeg> ff = load(*swapped);
      if (!ff) return std::unexpected(std::move(ff.error()));
      swapped_load = *ff;
      return &*swapped_load;
    }
  }
  static const Result<Ffmpeg> ff = load(real_libraries());
  if (!ff) return std::unexpected(ff.error());
  return &*ff;
}

void swap_ffmpeg_library_for_test(std::string_view library, std::string soname) {
  std::lock_guard lock(swap_mutex);
  std::array<Library, kLibCount> libs = swapped.value_or(real_libraries());
  const std::array<Library, kLibCount> real = real_libraries();
  bool any = false;
  for (int i = 0; i < kLibCount; ++i) {
    if (library == libs[i].name) libs[i].soname = soname.empty() ? real[i].soname : soname;
    any = any || libs[i].soname != real[i].soname;
  }
  if (any) swapped = libs;
  else swapped.reset();
}

}  // namespace zub::audio
