// The engine's own shaders kept as SPIR-V across starts. A cache file holds the
// compiler's options and the whole source text it was made from, and a checksum of its
// words: it is used only when all of them match, so a file of another build or
// another text, a cut one or a foreign one is compiled again and written over.
#include <shaderc/shaderc.h>

#include <cstring>

#include "zub/graphics/pipeline.hpp"
#include "zub/platform/file_read.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"

namespace zub::graphics {

namespace {

constexpr char kMagic[8] = {'Z', 'U', 'B', 'S', 'P', 'V', '1', '\n'};
constexpr std::uint32_t kSpirvMagic = 0x07230203;

std::uint64_t fnv1a(std::span<const std::byte> bytes, std::uint64_t h = 0xcbf29ce484222325ull) {
  for (std::byte b : bytes) h = (h ^ static_cast<std::uint8_t>(b)) * 0x100000001b3ull;
  return h;
}
std::span<const std::byte> bytes_of(std::string_view t) { return std::as_bytes(std::span(t.data(), t.size())); }

// What the words depend on besides the source: the compile's settings and the
// compiler's own version.
std::string options_text() {
  unsigned version = 0, revision = 0;
  shaderc_get_spv_version(&version, &revision);
  return fmt::format("glsl to spirv; vulkan 1.3; validated; shaderc spirv {}.{}", version, revision);
}

struct Header {
  char magic[8];
  std::uint64_t options_size, source_size, word_count, checksum;
};

std::uint64_t words_checksum(std::span<const std::uint32_t> words) { return fnv1a(std::as_bytes(words)); }

}  // namespace

std::optional<std::vector<uint32_t>> shader_cache_words(std::span<const std::byte> file, std::string_view source) {
  const std::string options = options_text();
  Header h{};
  if (file.size() < sizeof h) return std::nullopt;
  std::memcpy(&h, file.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.options_size != options.size() ||
      h.source_size != source.size() || h.word_count == 0 ||
      h.word_count > (file.size() - sizeof h) / 4 ||
      file.size() - sizeof h != h.options_size + h.source_size + h.word_count * 4)
    return std::nullopt;
  const std::byte* at = file.data() + sizeof h;
  if (std::memcmp(at, options.data(), options.size()) != 0) return std::nullopt;
  at += options.size();
  if (std::memcmp(at, source.data(), source.size()) != 0) return std::nullopt;
  at += source.size();
  std::vector<std::uint32_t> words(h.word_count);
  std::memcpy(words.data(), at, words.size() * 4);
  if (words[0] != kSpirvMagic || words_checksum(words) != h.checksum) return std::nullopt;
  return words;
}

std::vector<std::byte> shader_cache_bytes(std::string_view source, std::span<const uint32_t> words) {
  const std::string options = options_text();
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.options_size = options.size();
  h.source_size = source.size();
  h.word_count = words.size();
  h.checksum = words_checksum(words);
  std::vector<std::byte> out(sizeof h + options.size() + source.size() + words.size() * 4);
  std::byte* at = out.data();
  std::memcpy(at, &h, sizeof h);
  std::memcpy(at += sizeof h, options.data(), options.size());
  std::memcpy(at += options.size(), source.data(), source.size());
  std::memcpy(at + source.size(), words.data(), words.size() * 4);
  return out;
}

std::optional<std::filesystem::path> shader_cache_folder() {
  auto root = platform::cache_dir();
  if (!root) return std::nullopt;
  return *root / "shaders";
}

Result<std::vector<uint32_t>> compile_engine_glsl(std::string_view source, std::string_view label) {
  const auto folder = shader_cache_folder();
  if (!folder) return compile_glsl(source, label);
  const std::string options = options_text();
  const std::uint64_t key = fnv1a(bytes_of(source), fnv1a(bytes_of(options)));
  const std::filesystem::path file = *folder / fmt::format("{:016x}.spv", key);
  // Not through a link, and not one that changed while it was read: such a file is
  // compiled again and written over.
  if (auto bytes = platform::read_regular_file_bytes(file, shader_cache_file_limit,
                                                     {.follow_links = false, .same_size = true}))
    if (auto words = shader_cache_words(*bytes, source)) return std::move(*words);

  auto words = compile_glsl(source, label);
  if (!words) return words;
  const std::vector<std::byte> bytes = shader_cache_bytes(source, *words);
  // A cache that cannot be written only costs the next start this compile again.
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (!ec && bytes.size() <= shader_cache_file_limit) (void)platform::replace_file(file, bytes);
  return words;
}

}  // namespace zub::graphics
