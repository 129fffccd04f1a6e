// The player's SDL stubs: a call through one reaches SDL with its arguments and gives
// back SDL's result, and the player starts without SDL among its libraries.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <dlfcn.h>

#include <functional>
#include <string>

#include "process.hpp"

namespace {

// SDL's own function, found in SDL itself rather than through the stub.
template <class F>
F* in_sdl(const char* name) {
  void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  return sdl ? reinterpret_cast<F*>(::dlsym(sdl, name)) : nullptr;
}

TEST(SdlAtFirstUse, CallsReachSdlWithTheirArgumentsAndResults) {
  // The first call of each loads SDL or finds its function; the second goes straight there.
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
  };
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what << ", call " << round + 1;
  SDL_free(nullptr);
  // The stubs are the program's own; what they reach is SDL's.
  EXPECT_NE(reinterpret_cast<void*>(&SDL_WasInit), reinterpret_cast<void*>(in_sdl<decltype(SDL_WasInit)>("SDL_WasInit")));
  EXPECT_NE(in_sdl<decltype(SDL_WasInit)>("SDL_WasInit"), nullptr);
}

TEST(SdlAtFirstUse, ThePlayerStartsWithoutSdl) {
  // The loader lists what the program loads at its start and ends there.
  zub::player::testing::Launch l;
  l.program = ZUB_PLAYER;
  l.env["LD_TRACE_LOADED_OBJECTS"] = "1";
  const auto ran = zub::player::testing::run(l);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_NE(ran.out.find("libc.so"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find("libSDL2"), std::string::npos) << ran.out;
}

}  // namespace
