// Replays inputs through a fuzz target without the fuzzing engine: every file named on
// the command line, and every file below every folder named, in name order. A harness
// that finds a fault aborts, so the replay fails like the fuzzer would.
//
// Arguments starting with '-' are the target's fuzzer flags (fuzz/<target>/<target>.flags).
// Of those the replay honours -malloc_limit_mb=N as the fuzzer does: a single allocation
// through `new` of more than N MiB ends the run, even where the code would catch its
// failure (not under the address sanitizer, which keeps `new` for itself).

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {
std::size_t allocation_limit = 0;  // bytes; 0: none
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Every other form of `new` in the standard library comes through this one; `delete`
// frees what malloc gave.
void* operator new(std::size_t size) {
  if (allocation_limit != 0 && size > allocation_limit) {
    std::fprintf(stderr, "replay: an allocation of %zu bytes passes -malloc_limit_mb\n", size);
    std::abort();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#endif

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag.starts_with('-')) {
      const std::string malloc_limit = "-malloc_limit_mb=";
      if (flag.starts_with(malloc_limit)) allocation_limit = std::stoull(flag.substr(malloc_limit.size())) << 20;
      continue;
    }
    fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(arg, ec))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else if (fs::is_regular_file(arg, ec)) {
      inputs.push_back(arg);
    } else {
      std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argv[i]);
      return 2;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
      return 2;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "replay: %zu inputs, no fault\n", inputs.size());
  return 0;
}
