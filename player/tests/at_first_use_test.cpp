// The player's stubs for the libraries it binds at their first call: a call through
// one reaches the library's function with its arguments and gives back its result, and
// the player starts without any of those libraries.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <sodium.h>

#include <cstdint>
#include <functional>
#include <string>

#include "process.hpp"

namespace {

constexpr const char* first_use_files[] = {
#define ZUB_LIBRARY(id, file) file,
#define ZUB_FIRST_USE(library, name)
#include "functions.inc"
#undef ZUB_FIRST_USE
#undef ZUB_LIBRARY
};

// The library's own function, found in the library rather than through the stub.
void* in_library(const char* file, const char* name) {
  void* library = ::dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
  return library ? ::dlsym(library, name) : nullptr;
}

TEST(AtFirstUse, CallsReachTheLibraryWithTheirArgumentsAndResults) {
  // The first call of each loads its library or finds its function; the second goes straight there.
  struct Case {
    const char* what;
    std::function<std::string()> call;
    std::string expected;
  };
  const Case cases[] = {
      {"no subsystem started", [] { return std::to_string(SDL_WasInit(SDL_INIT_EVERYTHING)); }, "0"},
      {"a hint set", [] { return std::to_string(SDL_SetHint("ZUB_TEST_HINT", "1")); }, std::to_string(SDL_TRUE)},
      {"a window that is none", [] { return std::to_string(SDL_GetWindowFlags(nullptr)); }, "0"},
      {"the error it left", [] { return std::string(SDL_GetError()); }, "Video subsystem has not been initialized"},
      {"a surface of the pixels given",
       [] {
         static std::uint32_t pixels[6] = {};
         SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, 3, 2, 32, 12, SDL_PIXELFORMAT_RGBA32);
         std::string shape = s ? std::to_string(s->w) + "x" + std::to_string(s->h) + " " + std::to_string(s->pitch) +
                                     (s->pixels == pixels ? " ours" : " copied")
                               : std::string("none");
         SDL_FreeSurface(s);
         return shape;
       },
       "3x2 12 ours"},
      // Another library, found apart from the first.
      {"sodium started", [] { return std::to_string(sodium_init() >= 0); }, "1"},
      {"bytes compared",
       [] {
         const unsigned char a[] = {1, 2, 3}, b[] = {1, 2, 4};
         return std::to_string(sodium_memcmp(a, a, 3)) + " " + std::to_string(sodium_memcmp(a, b, 3));
       },
       "0 -1"},
  };
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what << ", call " << round + 1;
  SDL_free(nullptr);
  // The stubs are the program's own; what they reach is the library's.
  void* sdl_own = in_library("libSDL2-2.0.so.0", "SDL_WasInit");
  ASSERT_NE(sdl_own, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(&SDL_WasInit), sdl_own);
}

TEST(AtFirstUse, ThePlayerStartsWithoutTheLibraries) {
  if (!ZUB_STATIC_MODULES) GTEST_SKIP() << "shared modules link the libraries themselves";
  // The loader lists what the program loads at its start and ends there.
  zub::player::testing::Launch l;
  l.program = ZUB_PLAYER;
  l.env["LD_TRACE_LOADED_OBJECTS"] = "1";
  const auto ran = zub::player::testing::run(l);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_NE(ran.out.find("libc.so"), std::string::npos) << ran.out;
  for (const char* file : first_use_files) EXPECT_EQ(ran.out.find(file), std::string::npos) << file << "\n" << ran.out;
}

}  // namespace
