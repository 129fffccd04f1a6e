// Package archives: a tar archive (first byte even) or a gzip stream of one (odd) read
// entry by entry, the content whole (bit 1 clear) or in pieces of a size the input picks.
// Every entry the reader hands out has a UTF-8 path and content of exactly its stated
// size, however large that is; nothing reads past the input, and a stated size the
// archive does not hold is never allocated ahead.

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/torvel/package.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  auto bytes = std::as_bytes(std::span(data + 1, size - 1));
  torvel::MemoryArchive raw(bytes);
  torvel::GzipArchive gzip(bytes);
  torvel::ArchiveSource& source = mode % 2 ? static_cast<torvel::ArchiveSource&>(gzip) : raw;
  torvel::TarReader reader(source);
  std::vector<std::byte> piece(1 + (mode >> 2) * 97);
  for (int i = 0; i < 100000; ++i) {
    auto entry = reader.next();
    if (!entry || !*entry) break;
    fuzz::check(is_valid_utf8((*entry)->path), "an entry path is not UTF-8", (*entry)->path);
    (void)torvel::kind_of_entry((*entry)->type);
    const std::uint64_t stated = (*entry)->size;
    if (mode & 2) {
      std::uint64_t got = 0;
      for (;;) {
        auto n = reader.read_content(piece);
        if (!n) return 0;
        if (*n == 0) break;
        got += *n;
      }
      fuzz::check(got == stated, "pieces do not add up to the stated size");
    } else {
      auto content = reader.read_content();
      if (!content) break;
      fuzz::check(content->size() == stated, "content is not of the stated size");
    }
  }
  return 0;
}
