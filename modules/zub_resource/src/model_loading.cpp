/*
 * Turns a model file into a checked list of parts, and holds the geometry and path helpers its
 * readers share. load_model reads the file through Resources and hands parse_model two callbacks,
 * one to read further files and one to identify them. parse_model wraps them in a ReferencedFiles,
 * which lives for that one call, and picks a reader by file extension. Readers complete each part
 * with complete_geometry and the whole list with complete_parts, where the model-wide limits are
 * applied. placed_geometry is a separate step that applies a part's transform to a copy of its
 * geometry.
 */
#include "zub/resource/model_loading.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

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

// Joins a reference to the folder of the model and resolves "." and ".." by text alone, without
// touching the disk. From "models/tank/a.obj", "../tex/./b.png" becomes "models/tex/b.png".
// Backslashes separate too, and empty pieces vanish, so a leading slash does not make a reference
// absolute.
std::string model_relative_path(std::string_view model_path, std::string_view reference) {
  auto slash = model_path.rfind('/');
  std::string joined = slash == std::string_view::npos
                           ? std::string(reference)
                           : std::string(model_path.substr(0, slash)) + "/" + std::string(reference);
  // The pieces are views into `joined`, which must stay alive and unchanged until they are put
  // together below.
  std::vector<std::string_view> kept;
  std::string_view rest = joined;
  while (true) {
    std::size_t end = rest.find_first_of("/\\");
    std::string_view part = rest.substr(0, end);
    if (part == "..") {
      // A ".." cancels the folder before it. With nothing to cancel it is kept, and further ones
      // pile up behind it, so "a.obj" with "../../x" gives "../../x".
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else kept.push_back(part);
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::string out;
  for (std::string_view part : kept) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

Result<std::string> referenced_resource_path(std::string_view model_path, std::string_view reference) {
  std::string joined = model_relative_path(model_path, reference);
  // Only a climb above the project survives the joining, at its start.
  if (joined == ".." || joined.starts_with("../"))
    return fail("resource path `{}` must stay inside the project", reference);
  return joined;
}

// Decodes %XX escapes: "a%20b" becomes "a b". A percent sign without two hex digits after it is
// kept as it stands, so "100%" comes back unchanged.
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
  // Escapes can spell any bytes, so the result goes through utf8_lossy once all of them are
  // joined; a character may span several escapes.
  return utf8_lossy(bytes);
}

// Accepts the standard and the URL alphabet, and skips line breaks, spaces and "=" wherever they
// stand. "TWE=" gives the values 19, 22 and 4: after two, 12 bits hold 1238, and 1238 >> 4 = 77 is
// "M"; the 6 left over and the 4 make 388, and 388 >> 2 = 97 is "a".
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
      // Drops the bits just written, so `bits` stays within 12 bits however long the text is.
      // Fewer than 8 bits left at the end are discarded.
      bits &= (1u << count) - 1;
    }
  }
  return out;
}

// Gives each position the normalised sum of the normals of its triangles. The cross product is as
// long as twice the triangle's area, so adding it unscaled lets large triangles count for more.
std::vector<std::array<float, 3>> smooth_normals(const std::vector<std::array<float, 3>>& positions,
                                                 const std::vector<std::uint32_t>& indices) {
  std::vector<std::array<float, 3>> sums(positions.size(), {0, 0, 0});
  const std::size_t n = positions.size();
  for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
    std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    // Triangles naming a missing position are skipped, since both `positions` and `sums` are
    // indexed with these values.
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

// Returns a copy of the part's geometry with its transform applied; the shared original is not
// changed. A part without geometry gives an empty result.
PartGeometry placed_geometry(const ModelPart& part) {
  PartGeometry out;
  if (!part.geometry) return out;
  const PartGeometry& g = *part.geometry;
  const Matrix4& m = part.transform;
  // The normal matrix: the cofactors of the upper 3x3 over its determinant.
  double a[3][3];
  // The matrix is stored column by column, so row r of column c is m[c * 4 + r] and the
  // translation sits in m[12] to m[14].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = m[c * 4 + r];
  double cof[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Taking the next two rows and columns cyclically builds the alternating sign into each
      // cofactor, so none has to be negated.
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cof[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
    }
  double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
  // Normals are normalised afterwards, so the size of the divisor matters little but its sign
  // does: under a mirror in x the cofactors are (1, -1, -1) and the determinant -1, which turns
  // the normal (1, 0, 0) into (-1, 0, 0). A flat transform has no usable determinant and uses the
  // cofactors alone.
  double divisor = std::abs(det) <= 1e-12 ? 1.0 : det;

  out.positions.resize(g.positions.size());
  for (std::size_t i = 0; i < g.positions.size(); ++i) {
    const auto& p = g.positions[i];
    for (int k = 0; k < 3; ++k)
      out.positions[i][k] = static_cast<float>(double(m[k]) * p[0] + double(m[4 + k]) * p[1] + double(m[8 + k]) * p[2] +
                                               double(m[12 + k]));
  }
  out.normals.resize(g.normals.size());
  for (std::size_t i = 0; i < g.normals.size(); ++i) {
    const auto& n = g.normals[i];
    double v[3];
    for (int r = 0; r < 3; ++r) v[r] = (cof[r][0] * n[0] + cof[r][1] * n[1] + cof[r][2] * n[2]) / divisor;
    // The lower bound avoids dividing by zero; a zero normal stays zero.
    double len = std::max(1e-12, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    for (int r = 0; r < 3; ++r) out.normals[i][r] = static_cast<float>(v[r] / len);
  }
  out.uvs = g.uvs;
  out.indices = g.indices;
  out.normals_made = g.normals_made;
  // A mirroring transform reverses the winding of each triangle. Swapping the last two indices,
  // (0, 1, 2) to (0, 2, 1), keeps the front faces in front.
  if (det < 0)
    for (std::size_t t = 0; t + 3 <= out.indices.size(); t += 3) std::swap(out.indices[t + 1], out.indices[t + 2]);
  return out;
}

Error too_many_model_vertices(std::string_view path, std::uint64_t vertices) {
  return Error(fmt::format("{}: the model places {} vertices, more than the limit of {}", path, vertices,
                           max_model_vertices));
}

Error too_many_model_indices(std::string_view path, std::uint64_t indices) {
  return Error(fmt::format("{}: the model places {} indices, more than the limit of {}", path, indices,
                           max_model_indices));
}

namespace detail {

bool complete_geometry(PartGeometry& g) {
  // Triangles that name a position the part does not have are dropped, so that no
  // user of the part reads past its vertices; a short tail of valid indices stays.
  const std::size_t n = g.positions.size();
  std::vector<std::uint32_t> valid;
  valid.reserve(g.indices.size());
  // With 3 positions and the indices 0 1 2, 0 1 7, 2, `full` is 6: the first triangle stays, the
  // second is dropped whole, and the single 2 is kept.
  std::size_t full = g.indices.size() / 3 * 3;
  for (std::size_t t = 0; t < full; t += 3)
    if (g.indices[t] < n && g.indices[t + 1] < n && g.indices[t + 2] < n)
      valid.insert(valid.end(), g.indices.begin() + t, g.indices.begin() + t + 3);
  for (std::size_t t = full; t < g.indices.size(); ++t)
    if (g.indices[t] < n) valid.push_back(g.indices[t]);
  g.indices = std::move(valid);
  if (g.indices.empty()) return false;
  if (g.normals.size() != g.positions.size()) {
    // Runs after the indices are filtered. Normals that do not match the positions one to one are
    // replaced as a whole, and normals_made records that they were computed.
    g.normals = smooth_normals(g.positions, g.indices);
    g.normals_made = true;
  }
  if (g.uvs.size() != g.positions.size()) g.uvs.assign(g.positions.size(), {0, 0});
  return true;
}

Result<std::shared_ptr<const Bytes>> ReferencedFiles::get(std::string_view model_path, std::string_view reference) {
  auto path = referenced_resource_path(model_path, reference);
  if (!path) return std::unexpected(std::move(path.error()));
  // The entry is created before the file is read and stays if reading fails, so named_before then
  // answers true, while a later get tries to read again.
  std::weak_ptr<const Bytes>& held = held_[identity(*path)];
  if (auto bytes = held.lock()) return bytes;
  auto data = read_(*path);
  if (!data) return std::unexpected(std::move(data.error()));
  auto bytes = std::make_shared<const Bytes>(std::move(*data));
  // The map holds a weak pointer only, so the bytes are freed once the last caller lets go of
  // them.
  held = bytes;
  return bytes;
}

bool ReferencedFiles::named_before(std::string_view model_path, std::string_view reference) const {
  auto path = referenced_resource_path(model_path, reference);
  return path && held_.contains(identity(*path));
}

Result<std::vector<ModelPart>> complete_parts(std::vector<ModelPart> parts, std::string_view path) {
  std::vector<ModelPart> kept;
  kept.reserve(parts.size());
  std::uint64_t vertices = 0, indices = 0;
  for (auto& p : parts) {
    if (!p.geometry || p.geometry->indices.empty()) continue;
    // Each part adds its full counts, even where two parts point to the same geometry. The 64-bit
    // sums are compared with the limits after the loop, so the error can name the total.
    vertices += p.geometry->positions.size();
    indices += p.geometry->indices.size();
    kept.push_back(std::move(p));
  }
  if (kept.empty()) return fail("{}: the model has no triangles", path);
  if (vertices > max_model_vertices) return std::unexpected(too_many_model_vertices(path, vertices));
  if (indices > max_model_indices) return std::unexpected(too_many_model_indices(path, indices));
  return kept;
}

}  // namespace detail

Result<std::vector<ModelPart>> parse_model(std::string_view path, std::span<const std::uint8_t> bytes,
                                           const FileReader& read, const FileIdentity& identify) {
  // Keeps references to both callbacks, so it must not outlive this call.
  detail::ReferencedFiles files(read, identify);
  std::string lower(path);
  // Only the copy used to compare extensions is lowered; readers and messages get the path as the
  // caller wrote it.
  for (char& c : lower) c = ascii_lower(c);
  return within_model_memory(path, [&]() -> Result<std::vector<ModelPart>> {
    if (lower.ends_with(".glb") || lower.ends_with(".gltf")) return detail::parse_gltf(path, bytes, files);
    if (lower.ends_with(".obj")) return detail::parse_obj_file(path, bytes, files);
    return fail("{}: unsupported model format (use .glb, .gltf or .obj)", path);
  });
}

Result<std::vector<ModelPart>> load_model(const Resources& resources, std::string_view path) {
  auto bytes = read_resource_bytes(resources, path);
  if (!bytes) return std::unexpected(bytes.error());
  FileReader read = [&resources](std::string_view p) { return read_resource_bytes(resources, p); };
  FileIdentity identify = [&resources](std::string_view p) { return resource_identity(resources, p); };
  // parse_model takes only a view of the bytes, so they are held here until it returns.
  Bytes model = std::move(*bytes);
  return parse_model(path, model, read, identify);
}

}  // namespace zub::resource
