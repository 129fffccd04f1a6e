// A decoder's output stream split into JPEG pictures and decoded, in pieces of any
// size: every picture starts with FF D8, ends with FF D9 and stays within the limit.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "zub/preview/video.hpp"
#include "zub/resource/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zub;
  if (size == 0) return 0;
  preview::JpegSplitter splitter;
  const std::size_t piece = 1 + data[0] % 64;
  for (std::size_t at = 1; at < size; at += piece) {
    std::span<const std::uint8_t> bytes(data + at, std::min(piece, size - at));
    splitter.feed(bytes, [](std::vector<std::uint8_t>& picture) {
      fuzz::check(picture.size() >= 4 && picture[0] == 0xFF && picture[1] == 0xD8, "a picture without its start");
      fuzz::check(picture[picture.size() - 2] == 0xFF && picture.back() == 0xD9, "a picture without its end");
      fuzz::check(picture.size() <= preview::jpeg_picture_limit + 1, "a picture past the limit");
      auto image = resource::decode_image(picture, "fuzz");
      if (image) fuzz::check(image->pixels.size() == std::size_t{image->width} * image->height * 4, "torn rows");
      return true;
    });
  }
  return 0;
}
