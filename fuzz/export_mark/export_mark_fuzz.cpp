// An export folder's mark, on arbitrary contents, beside one file of the folder's: the
// folder counts as an earlier export only when the mark lists that file as it is, by
// its hash or by where it stands (device, inode and times).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "zub/resource/export_mark.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zub_fuzz_export_mark_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a", std::ios::binary | std::ios::trunc) << "x";
  const std::string mark(fuzz::as_text(data, size));
  std::ofstream(dir / std::string(resource::export_mark_file), std::ios::binary | std::ios::trunc) << mark;
  // sha256("x")
  const std::string line = "f 1 2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881 a";
  struct stat st{};
  ::lstat((dir / "a").c_str(), &st);
  const std::string where = fmt::format("i {}:{} {}:{} a", st.st_dev, st.st_ino,
                                        std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                                        std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec);
  if (resource::check_earlier_export(dir))
    fuzz::check(mark.find(line) != std::string::npos || (mark.find("f 1 ") != std::string::npos && mark.find(where) != std::string::npos),
                "a mark without the file passed", mark);
  return 0;
}
