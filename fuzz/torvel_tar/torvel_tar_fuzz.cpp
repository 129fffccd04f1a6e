// Package archives: a tar archive (first byte even) or a gzip stream of one (odd) read
// entry by entry. Every entry the reader hands out has a UTF-8 path and content of
// exactly its stated size; nothing reads past the input.

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/torvel/package.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto bytes = std::as_bytes(std::span(data + 1, size - 1));
  torvel::MemoryArchive raw(bytes);
  torvel::GzipArchive gzip(bytes);
  torvel::ArchiveSource& source = data[0] % 2 ? static_cast<torvel::ArchiveSource&>(gzip) : raw;
  torvel::TarReader reader(source);
  for (int i = 0; i < 100000; ++i) {
    auto entry = reader.next();
    if (!entry || !*entry) break;
    fuzz::check(is_valid_utf8((*entry)->path), "an entry path is not UTF-8", (*entry)->path);
    (void)torvel::kind_of_entry((*entry)->type);
    // Content is only asked for where it can exist in memory.
    if ((*entry)->size > (1u << 20)) continue;
    auto content = reader.read_content();
    if (!content) break;
    fuzz::check(content->size() == (*entry)->size, "content is not of the stated size");
  }
  return 0;
}
