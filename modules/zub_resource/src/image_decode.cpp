// Texture decoding. Every decoder is given the whole file in memory and its
// declared size is checked before pixels are allocated.
#include "zub/resource/image_decode.hpp"

#include <stb/stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "zub/resource/jpeg_check.hpp"

namespace zub::resource {

namespace {

// The length is tested first, so memcmp reads no byte past the end of a short or empty file.
bool starts_with(std::span<const uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// A WebP file is a RIFF container: bytes 0 to 3 hold "RIFF", bytes 4 to 7 a chunk size that
// differs from file to file and is skipped, and bytes 8 to 11 "WEBP". The 12 byte minimum covers
// the second comparison.
bool is_webp(std::span<const uint8_t> bytes) {
  return bytes.size() >= 12 && starts_with(bytes, "RIFF") && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

bool is_tiff(std::span<const uint8_t> bytes) {
  // The length 4 is spelled out because a string_view built from the literal alone would end at
  // the embedded zero byte. "II" marks little-endian files and "MM" big-endian ones.
  return starts_with(bytes, std::string_view("II*\0", 4)) || starts_with(bytes, std::string_view("MM\0*", 4));
}

// Refuses empty images, then long sides, then too many decoded bytes at four per pixel. The side
// test comes before the product, so with the side limit that decode_image applies the 64-bit
// multiplication works on bounded factors. A side equal to max_side passes.
Result<void> check_side(uint64_t width, uint64_t height, uint32_t max_side) {
  if (width == 0 || height == 0) return fail("image has no pixels");
  if (width > max_side || height > max_side)
    return fail("image is {}x{}, more than {} pixels per side", width, height, max_side);
  if (uint64_t bytes = width * height * 4; bytes > decoded_image_byte_limit)
    return fail("image is {}x{}: {} MiB decoded, more than the {} MiB limit", width, height, bytes >> 20,
                decoded_image_byte_limit >> 20);
  return {};
}

// Width and height of a PNG's IHDR chunk, read without stb_image.
std::optional<ImageSize> png_header_size(std::span<const uint8_t> bytes) {
  // The PNG signature, then the length 13 and the type of the IHDR chunk, which has to come first
  // in a PNG. Width and height follow as big-endian words at offsets 16 and 20, hence the minimum
  // of 24 bytes.
  static constexpr uint8_t head[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (bytes.size() < 24 || std::memcmp(bytes.data(), head, sizeof head) != 0) return std::nullopt;
  // PNG stores its numbers most significant byte first, so the bytes 0, 0, 4, 0 give 4 << 8 =
  // 1024.
  auto be32 = [&](size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  return ImageSize{be32(16), be32(20)};
}

// Handles whatever is neither WebP nor TIFF. The order matters: the length and the Huffman tables
// are checked before stb_image sees the data, and the size from the header before it allocates
// pixels.
Result<ResourceImage> decode_stb(std::span<const uint8_t> bytes, uint32_t max_side) {
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return fail("image data too large");
  // Data that does not start like a JPEG passes this check, so it can run without knowing the
  // format.
  if (auto ok = check_jpeg_huffman_tables(bytes); !ok) return std::unexpected(ok.error());
  int w = 0, h = 0, channels = 0;
  int length = static_cast<int>(bytes.size());
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) {
    // stb_image refuses a very large PNG in its header check, then reports that no
    // format matched; the size the header claims is the better reason.
    if (auto size = png_header_size(bytes))
      if (auto ok = check_side(size->width, size->height, max_side); !ok) return std::unexpected(ok.error());
    const char* why = stbi_failure_reason();
    return fail("{}", why ? why : "unknown image format");
  }
  if (auto ok = check_side(static_cast<uint64_t>(w), static_cast<uint64_t>(h), max_side); !ok)
    return std::unexpected(ok.error());
  // The final 4 asks for RGBA whatever the file holds; `channels` still receives the file's own
  // count, which is why the copy below multiplies by 4 and not by `channels`.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    return fail("{}", why ? why : "unknown image format");
  }
  ResourceImage image;
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(h);
  // Widening to 64 bits before multiplying keeps the byte count from wrapping in 32 bits. The
  // pixels are copied because stb_image owns its buffer and wants it back through stbi_image_free.
  image.pixels.assign(pixels, pixels + uint64_t{image.width} * image.height * 4);
  stbi_image_free(pixels);
  return image;
}

// WebP decodes at a smaller size directly: a larger image comes out scaled to fit.
Result<ResourceImage> decode_webp(std::span<const uint8_t> bytes, uint32_t max_side) {
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return fail("invalid WebP data");
  const ImageSize declared{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  const ImageSize out = fitted_image_size(declared, max_side);
  // The fitted size is checked, not the declared one, so an oversized WebP is scaled down where
  // the other formats are refused. The byte limit can still refuse the fitted size.
  if (auto ok = check_side(out.width, out.height, max_side); !ok) return std::unexpected(ok.error());
  ResourceImage image;
  image.width = out.width;
  image.height = out.height;
  // The buffer must have its final size before its address goes into the decoder config below; a
  // later resize could move it.
  image.pixels.resize(out.rgba_bytes());
  WebPDecoderConfig config;
  // Initialising fills in the whole config, so it has to come before any option is set.
  if (!WebPInitDecoderConfig(&config)) return fail("invalid WebP data");
  if (out.width != declared.width || out.height != declared.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(out.width);
    config.options.scaled_height = static_cast<int>(out.height);
  }
  config.output.colorspace = MODE_RGBA;
  // libwebp writes straight into image.pixels, which saves a second buffer and a copy. With
  // external memory, WebPFreeDecBuffer leaves the pixels alone, so it can run before the status is
  // looked at.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(out.width * 4);
  config.output.u.RGBA.size = image.pixels.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return fail("invalid WebP data");
  return image;
}

// libtiff reads through callbacks; this is the in-memory file they see.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  // Read position in bytes. It may lie beyond the end after a seek; tiff_read then returns 0.
  toff_t at = 0;
};

tsize_t tiff_read(thandle_t handle, tdata_t out, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(handle);
  if (size <= 0 || f->at >= f->bytes.size()) return 0;
  // Cuts the request to what is left: with 10 bytes in the file and the position at 8, a read of 4
  // returns 2. The test above makes sure the subtraction does not go below zero.
  toff_t n = std::min<toff_t>(static_cast<toff_t>(size), f->bytes.size() - f->at);
  std::memcpy(out, f->bytes.data() + f->at, n);
  f->at += n;
  return static_cast<tsize_t>(n);
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(handle);
  toff_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes.size() : 0;
  // toff_t is unsigned, so a sum past its maximum would wrap to a small position. Such a seek
  // returns -1 and leaves the position as it was.
  if (offset > std::numeric_limits<toff_t>::max() - base) return static_cast<toff_t>(-1);
  f->at = base + offset;
  return f->at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Returning 0 says the file cannot be mapped, so libtiff goes through tiff_read and tiff_seek, and
// tiff_unmap has nothing to release.
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

TIFF* open_tiff(MemoryFile& file) {
  // libtiff reports through global handlers; silence them, the result says enough.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  // "r" opens for reading and "m" turns memory mapping off. The handle keeps the address of
  // `file`, so the caller's MemoryFile must outlive the TIFF.
  return TIFFClientOpen("memory", "rm", &file, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                        tiff_unmap);
}

ImageSize tiff_dimensions(TIFF* tiff) {
  ImageSize size;
  // libtiff writes through the pointer only when the tag is present; otherwise the member keeps
  // the value ImageSize gave it.
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &size.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &size.height);
  return size;
}

Result<ResourceImage> decode_tiff(std::span<const uint8_t> bytes, uint32_t max_side) {
  MemoryFile file{bytes};
  TIFF* tiff = open_tiff(file);
  if (!tiff) return fail("invalid TIFF data");
  const auto [w, h] = tiff_dimensions(tiff);
  if (auto ok = check_side(w, h, max_side); !ok) {
    // The handle has no owner that closes it, so each way out after a successful open has to call
    // TIFFClose.
    TIFFClose(tiff);
    return std::unexpected(ok.error());
  }
  ResourceImage image;
  image.width = w;
  image.height = h;
  // libtiff fills packed words straight into the pixel bytes (new storage is aligned
  // for them); each word is turned into its bytes in place, so the image is held once.
  const uint64_t count = uint64_t{w} * h;
  image.pixels.resize(count * 4);
  // ORIENTATION_TOPLEFT puts the top row first, as the other decoders do; libtiff's plain call
  // starts at the bottom. The final 0 tells libtiff not to stop at the first error, so a partly
  // damaged file can still give an image.
  int read = TIFFReadRGBAImageOriented(tiff, w, h, reinterpret_cast<uint32_t*>(image.pixels.data()),
                                       ORIENTATION_TOPLEFT, 0);
  TIFFClose(tiff);
  if (!read) return fail("invalid TIFF data");
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t p = 0;
    // Going through memcpy and the TIFFGet macros makes the byte order R, G, B, A on any machine.
    // The word is copied out before its four bytes are overwritten.
    std::memcpy(&p, image.pixels.data() + i * 4, 4);
    const uint8_t rgba[4] = {static_cast<uint8_t>(TIFFGetR(p)), static_cast<uint8_t>(TIFFGetG(p)),
                             static_cast<uint8_t>(TIFFGetB(p)), static_cast<uint8_t>(TIFFGetA(p))};
    std::memcpy(image.pixels.data() + i * 4, rgba, 4);
  }
  return image;
}

}  // namespace

// Shrinks the longer side to max_side and keeps the proportions; a size that already fits is
// returned unchanged, and so is any size when max_side is 0.
ImageSize fitted_image_size(ImageSize size, uint32_t max_side) {
  const uint32_t side = std::max(size.width, size.height);
  if (side <= max_side || max_side == 0) return size;
  auto scaled = [&](uint32_t v) {
    // Adding side / 2 rounds to nearest. For 4000x1000 and a limit of 2048 the height is (1000 *
    // 2048 + 2000) / 4000 = 512. The floor of 1 keeps a very thin image, such as 5000x1 fitted to
    // 100, from losing its short side.
    return static_cast<uint32_t>(std::max<uint64_t>(1, (uint64_t{v} * max_side + side / 2) / side));
  };
  return {scaled(size.width), scaled(size.height)};
}

// Reads the size from the header without decoding pixels. It applies no side limit and no fitting,
// so for a large WebP it differs from the size decode_image produces.
std::optional<ImageSize> declared_image_size(std::span<const uint8_t> bytes) {
  int w = 0, h = 0;
  if (is_webp(bytes)) {
    if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return std::nullopt;
  } else if (is_tiff(bytes)) {
    MemoryFile file{bytes};
    TIFF* tiff = open_tiff(file);
    if (!tiff) return std::nullopt;
    ImageSize size = tiff_dimensions(tiff);
    TIFFClose(tiff);
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
  } else {
    int channels = 0;
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !check_jpeg_huffman_tables(bytes) ||
        !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels))
      return std::nullopt;
  }
  // Shared by the WebP and stb_image branches; the TIFF branch has returned by now with its own
  // unsigned sizes.
  if (w <= 0 || h <= 0) return std::nullopt;
  return ImageSize{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

Result<ResourceImage> decode_image(std::span<const uint8_t> bytes, std::string_view name,
                                             uint32_t max_side) {
  // A caller can lower the limit but not raise it above decoded_image_side_limit.
  max_side = std::min(max_side, decoded_image_side_limit);
  Result<ResourceImage> image = is_webp(bytes)   ? decode_webp(bytes, max_side)
                                          : is_tiff(bytes) ? decode_tiff(bytes, max_side)
                                                           : decode_stb(bytes, max_side);
  if (!image) return std::unexpected(std::move(image.error()).context(fmt::format("decoding image {}", name)));
  return image;
}


}  // namespace zub::resource
