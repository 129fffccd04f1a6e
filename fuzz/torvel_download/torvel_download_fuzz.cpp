// A download link answer ({"url", "size"}) read every way, its address parsed, and a
// published digest turned into a cache file name: a name is only ever one file of the
// cache folder.

#include "json_inputs.hpp"
#include "zub/http/url.hpp"
#include "zub/torvel/download.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text = fuzz::as_text(data + 1, size - 1);
  if (data[0] % 2) {
    auto file = torvel::package_cache_file("/cache", text);
    if (file) {
      fuzz::check(file->parent_path() == "/cache", "a cache file outside its folder", file->string());
      fuzz::check(file->filename().string() == std::string(text) + ".zubtorvel", "a cache file of another name");
    }
    return 0;
  }
  auto link = fuzz::read_everywhere<torvel::registry::Link>(text, 1 + data[0] / 2 % 16);
  if (link) (void)http::parse_url(link->url);
  return 0;
}
