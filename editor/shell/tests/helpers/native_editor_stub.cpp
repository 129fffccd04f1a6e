// A native Torvel editor library for the host's tests: it writes the project path it
// was given to $ZUB_TEST_NATIVE_RECORD and returns $ZUB_TEST_NATIVE_STATUS (0 without).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) std::int32_t zub_torvel_editor_main_v1(const char* project) {
  if (const char* record = std::getenv("ZUB_TEST_NATIVE_RECORD")) {
    if (std::FILE* f = std::fopen(record, "wb")) {
      std::fputs(project, f);
      std::fclose(f);
    }
  }
  const char* status = std::getenv("ZUB_TEST_NATIVE_STATUS");
  return status ? std::atoi(status) : 0;
}
