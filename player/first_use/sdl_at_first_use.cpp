// Finds an SDL function at its first call through sdl_at_first_use.S's stubs.
#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

constexpr const char* names[] = {
#define ZUB_SDL_FUNCTION(name) #name,
#include "sdl_functions.inc"
#undef ZUB_SDL_FUNCTION
};

void write_error(const char* a, const char* b, const char* c) {
  for (const char* part : {a, b, c})
    if (part) (void)!::write(STDERR_FILENO, part, std::strlen(part));
  (void)!::write(STDERR_FILENO, "\n", 1);
}

}  // namespace

extern "C" {
extern void* zub_sdl_slots[];

// Called with the function's index; never returns without the function. A program that
// linked SDL at its start could not have started without it either.
__attribute__((visibility("hidden"))) void* zub_sdl_find(std::size_t index) {
  // Loaded once, as the loader would have; concurrent first calls wait here for it.
  static void* const library = ::dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_GLOBAL);
  if (!library) {
    write_error("zub-player: could not load SDL: ", ::dlerror(), nullptr);
    std::abort();
  }
  void* found = index < std::size(names) ? ::dlsym(library, names[index]) : nullptr;
  if (!found) {
    write_error("zub-player: SDL has no ", index < std::size(names) ? names[index] : "such function", nullptr);
    std::abort();
  }
  // The same address whichever thread stores it first.
  __atomic_store_n(&zub_sdl_slots[index], found, __ATOMIC_RELEASE);
  return found;
}
}
