/*
 * Loads a whole text file into a string and refuses bytes that are not valid UTF-8; a failed read,
 * check or copy comes back as an error that carries the path.
 */
#include "zub/render/text_file.hpp"

#include <new>

#include <fmt/format.h>

#include "zub/resource/file_read.hpp"

namespace zub::render {

bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t min = 0, code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, code = b & 0x07;
    } else {
      return false;
    }
    // `i + extra` is the index of the last continuation byte, so a sequence cut short by the end
    // of the text is refused before it is read.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF and surrogates. C0 80 decodes to 0, which is
    // below the two-byte minimum 0x80.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto context = [&](Error cause) { return std::unexpected(std::move(cause).context("reading " + path.string())); };
  // Regular files within the resource limit only: a FIFO or a link to a device never ends.
  auto bytes = resource::read_regular_file(path, resource::max_resource_file_bytes);
  if (!bytes) return context(std::move(bytes.error()));
  std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!is_utf8(view)) return context(Error("the file is not UTF-8 text"));
  try {
    // The copy may throw, which the handler below turns into an ordinary error.
    return std::string(view);
  } catch (const std::bad_alloc&) {
    return context(Error(fmt::format("not enough memory for {} bytes", view.size())));
  }
}

}  // namespace zub::render
