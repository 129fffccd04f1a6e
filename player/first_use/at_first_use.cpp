// Finds a function of functions.inc at its first call through at_first_use.S's stubs.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

enum Library : unsigned char {
#define ZUB_LIBRARY(id, file) id,
#define ZUB_FIRST_USE(library, name)
#include "functions.inc"
#undef ZUB_FIRST_USE
#undef ZUB_LIBRARY
};

constexpr const char* files[] = {
#define ZUB_LIBRARY(id, file) file,
#define ZUB_FIRST_USE(library, name)
#include "functions.inc"
#undef ZUB_FIRST_USE
#undef ZUB_LIBRARY
};

struct Function {
  Library library;
  const char* name;
};
constexpr Function functions[] = {
#define ZUB_LIBRARY(id, file)
#define ZUB_FIRST_USE(library, name) {library, #name},
#include "functions.inc"
#undef ZUB_FIRST_USE
#undef ZUB_LIBRARY
};

std::atomic<void*> opened[std::size(files)];

void write_error(const char* a, const char* b, const char* c) {
  for (const char* part : {a, b, c})
    if (part) (void)!::write(STDERR_FILENO, part, std::strlen(part));
  (void)!::write(STDERR_FILENO, "\n", 1);
}

// Loaded as the loader would have loaded it at the start. Two first calls at once both
// open it: the second opening only counts it once more.
void* library(Library which) {
  if (void* known = opened[which].load(std::memory_order_acquire)) return known;
  void* made = ::dlopen(files[which], RTLD_LAZY | RTLD_GLOBAL);
  if (!made) {
    // A program that linked it at its start could not have started without it either.
    write_error("zub-player: could not load ", files[which], "");
    if (const char* why = ::dlerror()) write_error(why, nullptr, nullptr);
    std::abort();
  }
  opened[which].store(made, std::memory_order_release);
  return made;
}

}  // namespace

extern "C" {
extern void* zub_first_use_slots[];

// Called with the function's index; never returns without the function.
__attribute__((visibility("hidden"))) void* zub_first_use_find(std::size_t index) {
  if (index >= std::size(functions)) std::abort();
  const Function& f = functions[index];
  void* found = ::dlsym(library(f.library), f.name);
  if (!found) {
    write_error("zub-player: ", files[f.library], " has no function ");
    write_error(f.name, nullptr, nullptr);
    std::abort();
  }
  // The same address whichever thread stores it first.
  __atomic_store_n(&zub_first_use_slots[index], found, __ATOMIC_RELEASE);
  return found;
}
}
