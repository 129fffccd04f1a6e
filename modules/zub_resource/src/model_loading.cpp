#include "zub/resource/model_loading.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "model_loading_internal.hpp"
#include "zub/core/text.hpp"

namespace zub::resource {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string model_relative_path(std::string_view model_path, std::string_view reference) {
  auto slash = model_path.rfind('/');
  if (slash == std::string_view::npos) return std::string(reference);
  return std::string(model_path.substr(0, slash)) + "/" + std::string(reference);
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return utf8_lossy(bytes);
}

Result<Bytes> decode_base64(std::string_view text) {
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else if (c == '\r' || c == '\n' || c == ' ' || c == '=') continue;
    else return fail("invalid base64 in data URI");
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  return out;
}

std::vector<std::array<float, 3>> smooth_normals(const std::vector<std::array<float, 3>>& positions,
                                                 const std::vector<std::uint32_t>& indices) {
  std::vector<std::array<float, 3>> sums(positions.size(), {0, 0, 0});
  const std::size_t n = positions.size();
  for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
    std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    const auto &p0 = positions[i0], &p1 = positions[i1], &p2 = positions[i2];
    float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
    float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
    std::array<float, 3> f{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    for (std::uint32_t i : {i0, i1, i2})
      for (int k = 0; k < 3; ++k) sums[i][k] += f[k];
  }
  for (auto& s : sums) {
    float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (len > 1e-12f) s = {s[0] / len, s[1] / len, s[2] / len};
    else s = {0, 1, 0};
  }
  return sums;
}

namespace detail {

Result<std::vector<ModelPart>> complete_parts(std::vector<ModelPart> parts, std::string_view path) {
  std::vector<ModelPart> kept;
  kept.reserve(parts.size());
  for (auto& p : parts) {
    // Triangles that name a position the part does not have are dropped, so that no
    // user of the part reads past its vertices; a short tail of valid indices stays.
    const std::size_t n = p.positions.size();
    std::vector<std::uint32_t> valid;
    valid.reserve(p.indices.size());
    std::size_t full = p.indices.size() / 3 * 3;
    for (std::size_t t = 0; t < full; t += 3)
      if (p.indices[t] < n && p.indices[t + 1] < n && p.indices[t + 2] < n)
        valid.insert(valid.end(), p.indices.begin() + t, p.indices.begin() + t + 3);
    for (std::size_t t = full; t < p.indices.size(); ++t)
      if (p.indices[t] < n) valid.push_back(p.indices[t]);
    p.indices = std::move(valid);
    if (p.indices.empty()) continue;
    kept.push_back(std::move(p));
  }
  for (auto& p : kept) {
    if (p.normals.size() != p.positions.size()) p.normals = smooth_normals(p.positions, p.indices);
    if (p.uvs.size() != p.positions.size()) p.uvs.assign(p.positions.size(), {0, 0});
  }
  if (kept.empty()) return fail("{}: the model has no triangles", path);
  return kept;
}

}  // namespace detail

Result<std::vector<ModelPart>> parse_model(std::string_view path, std::span<const std::uint8_t> bytes,
                                           const FileReader& read) {
  std::string lower(path);
  for (char& c : lower) c = ascii_lower(c);
  if (lower.ends_with(".glb") || lower.ends_with(".gltf")) return detail::parse_gltf(path, bytes, read);
  if (lower.ends_with(".obj")) return detail::parse_obj_file(path, bytes, read);
  return fail("{}: unsupported model format (use .glb, .gltf or .obj)", path);
}

Result<std::vector<ModelPart>> load_model(const Resources& resources, std::string_view path) {
  auto bytes = read_resource_bytes(resources, path);
  if (!bytes) return std::unexpected(bytes.error());
  FileReader read = [&resources](std::string_view p) { return read_resource_bytes(resources, p); };
  Bytes model = std::move(*bytes);
  return parse_model(path, model, read);
}

}  // namespace zub::resource
