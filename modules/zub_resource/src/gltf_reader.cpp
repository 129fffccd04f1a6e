// glTF 2.0 and GLB through tinygltf. tinygltf parses and validates the document;
// the buffers are fetched here (through Resources, with both Base64 alphabets) and
// images are never loaded, so the document it sees has every buffer and image
// pointing at a stand-in that this file answers.
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "model_loading_internal.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"

namespace zub::resource::detail {

namespace {

constexpr std::string_view buffer_stand_in = "zub-buffer.bin";
constexpr std::string_view image_stand_in = "zub-image";

struct Container {
  std::string_view json;
  std::optional<std::span<const std::uint8_t>> bin;
};

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A GLB container by its content, else the whole file as JSON text.
Result<Container> split_container(std::span<const std::uint8_t> bytes) {
  Container c;
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "glTF", 4) != 0) {
    c.json = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return c;
  }
  if (bytes.size() < 20) return fail("the GLB header is cut short");
  std::uint32_t version = le32(bytes.data() + 4), length = le32(bytes.data() + 8);
  if (version != 2) return fail("GLB version {} is not 2", version);
  if (length > bytes.size() || length < 20) return fail("the GLB length {} does not match the file", length);
  std::uint64_t json_len = le32(bytes.data() + 12);
  if (le32(bytes.data() + 16) != 0x4E4F534A) return fail("the first GLB chunk is not JSON");
  if (20 + json_len > length) return fail("the GLB JSON chunk reaches past the end");
  c.json = std::string_view(reinterpret_cast<const char*>(bytes.data()) + 20, json_len);
  std::uint64_t at = 20 + json_len;
  at = (at + 3) & ~std::uint64_t(3);
  if (at + 8 <= length) {
    std::uint64_t bin_len = le32(bytes.data() + at);
    if (le32(bytes.data() + at + 4) == 0x004E4942) {
      if (at + 8 + bin_len > length) return fail("the GLB binary chunk reaches past the end");
      c.bin = bytes.subspan(at + 8, bin_len);
    }
  }
  return c;
}

struct ImageSource {
  std::string uri;
  std::string mime_type;
  int buffer_view = -1;
};

struct Prepared {
  std::string json;                    // what tinygltf reads
  std::vector<json::Value> buffers;    // the original buffer records
  std::vector<ImageSource> images;
};

Result<Prepared> prepare(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return fail("the document is not a JSON object");
  Prepared p;
  json::Value& root = *doc;
  if (const json::Value* b = root.find("buffers"); b && b->is_array()) {
    for (json::Value& buffer : root["buffers"].as_array()) {
      p.buffers.push_back(buffer);
      if (!buffer.is_object()) continue;
      buffer["uri"] = json::Value(std::string(buffer_stand_in));
      buffer["byteLength"] = json::Value(1);
    }
  }
  if (const json::Value* im = root.find("images"); im && im->is_array()) {
    for (json::Value& image : root["images"].as_array()) {
      ImageSource src;
      if (image.is_object()) {
        if (auto* u = image.find("uri"); u && u->is_string()) src.uri = u->as_string();
        if (auto* m = image.find("mimeType"); m && m->is_string()) src.mime_type = m->as_string();
        if (auto* v = image.find("bufferView"); v && v->is_integer() && v->kind() == json::Value::Kind::UInt &&
                                                v->as_uint() < std::uint64_t(std::numeric_limits<int>::max()))
          src.buffer_view = static_cast<int>(v->as_uint());
        json::Value stand_in = json::Object{};
        stand_in["uri"] = json::Value(std::string(image_stand_in));
        if (auto* n = image.find("name")) stand_in["name"] = *n;
        image = std::move(stand_in);
      }
      p.images.push_back(std::move(src));
    }
  }
  p.json = json::to_string(root, json::Layout::Compact);
  return p;
}

bool stand_in_exists(const std::string& name, void*) { return name == buffer_stand_in; }
std::string expand_path(const std::string& path, void*) { return path; }
bool read_stand_in(std::vector<unsigned char>* out, std::string* err, const std::string& name, void*) {
  if (name != buffer_stand_in) {
    if (err) *err = "not available";
    return false;
  }
  out->assign(1, 0);
  return true;
}
bool write_nothing(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "writing is not supported";
  return false;
}
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

using BufferView = std::span<const std::uint8_t>;

// Every buffer's bytes, and how many distinct bytes lie behind them: buffers that
// share the binary chunk or a file count it once.
struct Buffers {
  std::vector<BufferView> views;
  std::uint64_t distinct_bytes = 0;
};

// A buffer's bytes: a view of the GLB's binary chunk, of a file read for it or for an
// earlier buffer naming the same file, or of data decoded for it; each chunk, file and
// data URI is held once, however many buffers name it.
class BufferData {
 public:
  BufferData(const std::optional<BufferView>& bin, std::string_view path, ReferencedFiles& files)
      : bin_(bin), path_(path), files_(files) {}

  Result<void> add(const json::Value& record, Buffers& out) {
    const json::Value* uri = record.is_object() ? record.find("uri") : nullptr;
    if (!uri || !uri->is_string()) {
      if (!bin_) return fail("GLB has no binary chunk");
      if (!bin_counted_) out.distinct_bytes += bin_->size();
      bin_counted_ = true;
      out.views.push_back(*bin_);
      return {};
    }
    const std::string& text = uri->as_string();
    if (text.starts_with("data:")) {
      if (auto seen = data_uris_.find(text); seen != data_uris_.end()) {
        out.views.push_back(*seen->second);
        return {};
      }
      auto marker = text.find(";base64,", 5);
      if (marker == std::string::npos) return fail("unsupported data URI");
      auto data = decode_base64(std::string_view(text).substr(marker + 8));
      if (!data) return std::unexpected(data.error());
      auto bytes = std::make_shared<const Bytes>(std::move(*data));
      data_uris_.emplace(text, bytes);
      return keep(std::move(bytes), true, out);
    }
    const std::string reference = percent_decode(text);
    const bool again = files_.named_before(path_, reference);
    auto data = files_.get(path_, reference);
    if (!data) return std::unexpected(std::move(data.error()));
    return keep(std::move(*data), !again, out);
  }

 private:
  Result<void> keep(std::shared_ptr<const Bytes> data, bool distinct, Buffers& out) {
    if (distinct) out.distinct_bytes += data->size();
    out.views.push_back(*data);
    owned_.push_back(std::move(data));
    return {};
  }

  std::optional<BufferView> bin_;
  bool bin_counted_ = false;
  std::string_view path_;
  ReferencedFiles& files_;
  std::vector<std::shared_ptr<const Bytes>> owned_;
  std::map<std::string_view, std::shared_ptr<const Bytes>> data_uris_;  // the text lives in the buffer records
};

// Column-major 4x4 in doubles.
struct M4 {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
M4 mul(const M4& a, const M4& b) {
  M4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

M4 local_matrix(const tinygltf::Node& n) {
  M4 r;
  if (n.matrix.size() == 16) {
    for (int i = 0; i < 16; ++i) r.m[i] = n.matrix[i];
    return r;
  }
  double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  if (n.translation.size() == 3) for (int i = 0; i < 3; ++i) t[i] = n.translation[i];
  if (n.rotation.size() == 4) for (int i = 0; i < 4; ++i) q[i] = n.rotation[i];
  if (n.scale.size() == 3) for (int i = 0; i < 3; ++i) s[i] = n.scale[i];
  double x = q[0], y = q[1], z = q[2], w = q[3];
  double rot[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                   2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                   2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) r.m[c * 4 + row] = rot[c * 3 + row] * s[c];
  r.m[12] = t[0], r.m[13] = t[1], r.m[14] = t[2];
  return r;
}

// Whether `n` elements of `esize` bytes, `stride` apart from `offset` on, lie within
// `size` bytes. Every sum is checked, so offsets near 2^64 cannot wrap round.
bool range_fits(std::uint64_t offset, std::uint64_t n, std::uint64_t stride, std::uint64_t esize,
                std::uint64_t size) {
  if (offset > size) return false;
  if (n == 0) return true;
  const std::uint64_t room = size - offset;
  if (esize > room) return false;
  return stride == 0 || n - 1 <= (room - esize) / stride;
}

// Why an accessor gave no values.
enum class NoValues : std::uint8_t { Unreadable, OverLimit };

// Reads an accessor as `comps` values of T per element, or says why not. Integer data
// is widened as it is (normalised types scaled when `normalize`). Every range is
// checked before anything is allocated, and an accessor of more than `max_count`
// elements is refused then too.
template <class T>
std::expected<std::vector<T>, NoValues> read_accessor(const tinygltf::Model& model, const Buffers& buffers, int index,
                                                      int comps, bool normalize, std::uint64_t max_count) {
  const auto unreadable = std::unexpected(NoValues::Unreadable);
  if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) return unreadable;
  const auto& a = model.accessors[static_cast<std::size_t>(index)];
  if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != comps) return unreadable;
  int csize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  if (csize <= 0) return unreadable;
  const std::uint64_t count = a.count;
  const std::uint64_t elem = std::uint64_t(csize) * std::uint64_t(comps);

  auto value_at = [&](BufferView data, std::uint64_t at) -> double {
    const std::uint8_t* p = data.data() + at;
    switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p, 4); return f; }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalize && a.normalized ? p[0] / 255.0 : p[0];
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v; std::memcpy(&v, p, 2); return normalize && a.normalized ? v / 65535.0 : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        std::int8_t v; std::memcpy(&v, p, 1); return normalize && a.normalized ? std::max(v / 127.0, -1.0) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v; std::memcpy(&v, p, 2); return normalize && a.normalized ? std::max(v / 32767.0, -1.0) : v;
      }
      default: return 0;
    }
  };
  // The elements of a view at `offset` with its stride, when they all fit.
  auto view_range = [&](int view_index, std::uint64_t offset, std::uint64_t n, std::uint64_t esize,
                        std::uint64_t packed_stride, const BufferView** data, std::uint64_t* start,
                        std::uint64_t* stride) -> bool {
    if (view_index < 0 || static_cast<std::size_t>(view_index) >= model.bufferViews.size()) return false;
    const auto& v = model.bufferViews[static_cast<std::size_t>(view_index)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= buffers.views.size()) return false;
    const BufferView& b = buffers.views[static_cast<std::size_t>(v.buffer)];
    if (!range_fits(v.byteOffset, 1, 0, v.byteLength, b.size())) return false;
    std::uint64_t s = packed_stride ? packed_stride : v.byteStride ? v.byteStride : esize;
    if (!range_fits(offset, n, s, esize, v.byteLength)) return false;
    *data = &b;
    *start = v.byteOffset + offset;
    *stride = s;
    return true;
  };

  // The sparse part's views are checked before the values are made.
  const BufferView *idata = nullptr, *vdata = nullptr;
  std::uint64_t istart = 0, istride = 0, vstart = 0, vstride = 0, n = 0;
  int isize = 0;
  if (a.sparse.isSparse) {
    const auto& sp = a.sparse;
    if (sp.count < 0 || static_cast<std::uint64_t>(sp.count) > count) return unreadable;
    n = static_cast<std::uint64_t>(sp.count);
    isize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(sp.indices.componentType));
    if (isize != 1 && isize != 2 && isize != 4) return unreadable;
    // Sparse data is tightly packed, whatever the view's stride.
    if (!view_range(sp.indices.bufferView, sp.indices.byteOffset, n, std::uint64_t(isize), std::uint64_t(isize),
                    &idata, &istart, &istride))
      return unreadable;
    if (!view_range(sp.values.bufferView, sp.values.byteOffset, n, elem, elem, &vdata, &vstart, &vstride))
      return unreadable;
  }
  const BufferView* data = nullptr;
  std::uint64_t start = 0, stride = 0;
  if (a.bufferView >= 0) {
    if (!view_range(a.bufferView, a.byteOffset, count, elem, 0, &data, &start, &stride)) return unreadable;
  } else {
    // No view: zeros (then sparse values). Bounded by the distinct bytes the file
    // brought, so a tiny file cannot ask for an enormous array, however many
    // buffers name the same bytes.
    if (!a.sparse.isSparse || count > buffers.distinct_bytes) return unreadable;
  }
  if (count > max_count) return std::unexpected(NoValues::OverLimit);

  std::vector<T> out(count * std::uint64_t(comps), T{});
  if (data)
    for (std::uint64_t i = 0; i < count; ++i)
      for (int k = 0; k < comps; ++k) out[i * comps + k] = static_cast<T>(value_at(*data, start + i * stride + k * csize));
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t target = 0;
    std::memcpy(&target, idata->data() + istart + i * istride, static_cast<std::size_t>(isize));
    if (target >= count) return unreadable;
    for (int k = 0; k < comps; ++k)
      out[target * comps + k] = static_cast<T>(value_at(*vdata, vstart + i * vstride + k * csize));
  }
  return out;
}

float srgb_encode(double linear) {
  float c = std::isnan(linear) ? 0.0f : std::clamp(static_cast<float>(linear), 0.0f, 1.0f);
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 0.41666666f) - 0.055f;
}

// Running totals of what the model's parts place, each against its limit.
struct Placed {
  std::uint64_t vertices = 0;
  std::uint64_t indices = 0;
};

// Everything one decoding shares: each accessor set, image and image file is decoded
// once, however many primitives, materials and images name it.
struct Decoding {
  const tinygltf::Model& model;
  const Buffers& buffers;
  const std::vector<ImageSource>& images;
  std::string_view path;
  // By (POSITION, NORMAL, TEXCOORD_0, indices) accessor; null for a primitive with no usable triangles.
  std::map<std::array<int, 4>, std::shared_ptr<const PartGeometry>> geometry;
  std::vector<std::optional<PartTexture>> textures;  // by image
  // The bytes of image files carried inside the model, by where they lie.
  std::map<std::pair<const std::uint8_t*, std::uint64_t>, std::shared_ptr<const Bytes>> view_images;
  std::map<std::string_view, std::shared_ptr<const Bytes>> uri_images;  // the text lives in `images`
  std::uint64_t image_bytes = 0;
};

// Counts an image file carried inside the model against max_model_image_bytes.
Result<void> count_image(Decoding& d, std::uint64_t size) {
  if (size > max_model_image_bytes - d.image_bytes)
    return fail("{}: the model's images hold {} bytes, more than the limit of {}", d.path, d.image_bytes + size,
                max_model_image_bytes);
  d.image_bytes += size;
  return {};
}

// An image's texture. Images naming the same bytes (one view, one data URI) share one
// copy of them, counted once.
Result<PartTexture> image_texture(Decoding& d, const ImageSource& image) {
  const tinygltf::Model& model = d.model;
  PartTexture none;
  PartTexture t;
  if (image.buffer_view >= 0) {
    if (static_cast<std::size_t>(image.buffer_view) >= model.bufferViews.size()) return none;
    const auto& v = model.bufferViews[static_cast<std::size_t>(image.buffer_view)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= d.buffers.views.size()) return none;
    const BufferView& b = d.buffers.views[static_cast<std::size_t>(v.buffer)];
    if (!range_fits(v.byteOffset, 1, 0, v.byteLength, b.size())) return none;
    const std::uint8_t* at = b.data() + v.byteOffset;
    auto& held = d.view_images[{at, std::uint64_t(v.byteLength)}];
    if (!held) {
      if (auto counted = count_image(d, v.byteLength); !counted) return std::unexpected(counted.error());
      held = std::make_shared<const Bytes>(at, at + v.byteLength);
    }
    t.kind = PartTexture::Kind::Embedded;
    t.bytes = held;
    t.format = image.mime_type.find("jpeg") != std::string::npos ? "jpg" : "png";
    return t;
  }
  if (image.uri.empty()) return none;
  if (image.uri.starts_with("data:")) {
    std::string_view rest = std::string_view(image.uri).substr(5);
    t.format = rest.starts_with("image/jpeg") ? "jpg" : "png";
    auto marker = rest.find(";base64,");
    if (marker == std::string_view::npos) return none;
    auto& held = d.uri_images[image.uri];
    if (!held) {
      // The text is already in memory, so decoding it before counting costs no more than the file.
      auto bytes = decode_base64(rest.substr(marker + 8));
      if (!bytes) return none;
      if (auto counted = count_image(d, bytes->size()); !counted) return std::unexpected(counted.error());
      held = std::make_shared<const Bytes>(std::move(*bytes));
    }
    t.kind = PartTexture::Kind::Embedded;
    t.bytes = held;
    return t;
  }
  t.kind = PartTexture::Kind::File;
  t.path = model_relative_path(d.path, percent_decode(image.uri));
  return t;
}

Result<PartTexture> base_color_texture(Decoding& d, const tinygltf::Material* material) {
  const tinygltf::Model& model = d.model;
  if (!material) return PartTexture{};
  int tex = material->pbrMetallicRoughness.baseColorTexture.index;
  if (tex < 0 || static_cast<std::size_t>(tex) >= model.textures.size()) return PartTexture{};
  int source = model.textures[static_cast<std::size_t>(tex)].source;
  if (source < 0 || static_cast<std::size_t>(source) >= d.images.size()) return PartTexture{};
  auto& made = d.textures[static_cast<std::size_t>(source)];
  if (!made) {
    auto texture = image_texture(d, d.images[static_cast<std::size_t>(source)]);
    if (!texture) return std::unexpected(std::move(texture.error()));
    made = std::move(*texture);
  }
  return *made;
}

// One triangle primitive of a mesh, decoded once in the mesh's own space.
struct MeshPart {
  std::size_t number = 0;  // the primitive's 1-based position in the mesh
  std::shared_ptr<const PartGeometry> geometry;
  PartTexture texture;
  std::array<float, 4> color{1, 1, 1, 1};
};

int attribute(const tinygltf::Primitive& prim, const char* name) {
  auto it = prim.attributes.find(name);
  return it == prim.attributes.end() ? -1 : it->second;
}

// The geometry of a primitive's accessors, given that the model already places
// `placed`: positions and indices that would pass a limit are refused before any room
// is made for them. Null when the accessors give no triangles.
Result<std::shared_ptr<const PartGeometry>> decode_geometry(Decoding& d, const std::array<int, 4>& accessors,
                                                            const Placed& placed) {
  const tinygltf::Model& model = d.model;
  const auto [position, normal, uv, index] = accessors;
  auto pos = read_accessor<float>(model, d.buffers, position, 3, false, max_model_vertices - placed.vertices);
  if (!pos && pos.error() == NoValues::OverLimit)
    return std::unexpected(too_many_model_vertices(d.path, placed.vertices + model.accessors[std::size_t(position)].count));
  if (!pos) return nullptr;
  auto g = std::make_shared<PartGeometry>();
  const std::size_t n = pos->size() / 3;
  g->positions.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) g->positions[i][k] = (*pos)[i * 3 + k];
  pos = {};
  if (normal >= 0) {
    if (auto nor = read_accessor<float>(model, d.buffers, normal, 3, false, n); nor && nor->size() / 3 == n) {
      g->normals.resize(n);
      for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) g->normals[i][k] = (*nor)[i * 3 + k];
    }
  }
  if (uv >= 0) {
    if (auto uvs = read_accessor<float>(model, d.buffers, uv, 2, true, n); uvs && uvs->size() / 2 == n) {
      g->uvs.resize(n);
      for (std::size_t i = 0; i < n; ++i) g->uvs[i] = {(*uvs)[i * 2], (*uvs)[i * 2 + 1]};
    }
  }
  const std::uint64_t room = max_model_indices - placed.indices;
  bool indexed = false;
  if (index >= 0) {
    const auto* acc = model.accessors.size() > static_cast<std::size_t>(index)
                          ? &model.accessors[static_cast<std::size_t>(index)] : nullptr;
    if (acc && (acc->componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                acc->componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                acc->componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
      auto idx = read_accessor<std::uint32_t>(model, d.buffers, index, 1, false, room);
      if (!idx && idx.error() == NoValues::OverLimit)
        return std::unexpected(too_many_model_indices(d.path, placed.indices + acc->count));
      if (idx) {
        g->indices = std::move(*idx);
        indexed = true;
      }
    }
  }
  if (!indexed) {
    if (n > room) return std::unexpected(too_many_model_indices(d.path, placed.indices + n));
    g->indices.resize(n);
    for (std::size_t i = 0; i < n; ++i) g->indices[i] = static_cast<std::uint32_t>(i);
  }
  if (!complete_geometry(*g)) return nullptr;
  return g;
}

// Adds a geometry's vertices and indices to what the model places, or says which limit it passes.
Result<void> place(Placed& placed, const PartGeometry& g, std::string_view path) {
  placed.vertices += g.positions.size();
  placed.indices += g.indices.size();
  if (placed.vertices > max_model_vertices) return std::unexpected(too_many_model_vertices(path, placed.vertices));
  if (placed.indices > max_model_indices) return std::unexpected(too_many_model_indices(path, placed.indices));
  return {};
}

// The mesh's parts, given that the model already places `placed`.
Result<std::vector<MeshPart>> decode_mesh(Decoding& d, const tinygltf::Mesh& mesh, Placed placed) {
  const tinygltf::Model& model = d.model;
  std::vector<MeshPart> out;
  for (std::size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
    const auto& prim = mesh.primitives[pi];
    if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
    const std::array<int, 4> accessors = {attribute(prim, "POSITION"), attribute(prim, "NORMAL"),
                                          attribute(prim, "TEXCOORD_0"), prim.indices};
    if (accessors[0] < 0) continue;
    auto known = d.geometry.find(accessors);
    if (known == d.geometry.end()) {
      auto made = decode_geometry(d, accessors, placed);
      if (!made) return std::unexpected(std::move(made.error()));
      known = d.geometry.emplace(accessors, std::move(*made)).first;
    }
    if (!known->second) continue;
    if (auto placing = place(placed, *known->second, d.path); !placing) return std::unexpected(placing.error());

    MeshPart part;
    part.number = pi + 1;
    part.geometry = known->second;
    const tinygltf::Material* material =
        prim.material >= 0 && static_cast<std::size_t>(prim.material) < model.materials.size()
            ? &model.materials[static_cast<std::size_t>(prim.material)] : nullptr;
    std::vector<double> factor = {1, 1, 1, 1};
    if (material && material->pbrMetallicRoughness.baseColorFactor.size() == 4)
      factor = material->pbrMetallicRoughness.baseColorFactor;
    part.color = {srgb_encode(factor[0]), srgb_encode(factor[1]), srgb_encode(factor[2]), static_cast<float>(factor[3])};
    auto texture = base_color_texture(d, material);
    if (!texture) return std::unexpected(std::move(texture.error()));
    part.texture = std::move(*texture);
    out.push_back(std::move(part));
  }
  return out;
}

// The parts of one node: its mesh's shared parts, placed by the node's world matrix.
void emit_mesh(const tinygltf::Node& node, const tinygltf::Mesh& mesh, const std::vector<MeshPart>& decoded,
               const M4& world, std::vector<ModelPart>& parts) {
  Matrix4 transform;
  for (int i = 0; i < 16; ++i) transform[static_cast<std::size_t>(i)] = static_cast<float>(world.m[i]);
  for (const MeshPart& d : decoded) {
    ModelPart part;
    part.geometry = d.geometry;
    part.transform = transform;
    part.texture = d.texture;
    part.color = d.color;
    if (!node.name.empty())
      part.name = mesh.primitives.size() == 1 ? node.name : fmt::format("{} {}", node.name, d.number);
    else if (!mesh.name.empty()) part.name = mesh.name;
    else part.name = fmt::format("Part {}", parts.size() + 1);
    parts.push_back(std::move(part));
  }
}

}  // namespace

Result<std::vector<ModelPart>> parse_gltf(std::string_view path, std::span<const std::uint8_t> bytes,
                                          ReferencedFiles& files) {
  auto invalid = [&](Error cause) { return std::unexpected(Error(fmt::format("{}: invalid glTF", path), std::move(cause))); };
  auto container = split_container(bytes);
  if (!container) return invalid(container.error());
  auto prepared = prepare(container->json);
  if (!prepared) return invalid(prepared.error());

  tinygltf::TinyGLTF loader;
  tinygltf::FsCallbacks fs{stand_in_exists, expand_path, read_stand_in, write_nothing, nullptr};
  loader.SetFsCallbacks(fs);
  loader.SetImageLoader(skip_image, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  bool ok = loader.LoadASCIIFromString(&model, &err, &warn, prepared->json.data(),
                                       static_cast<unsigned int>(prepared->json.size()), "");
  if (!ok || prepared->json.size() > std::numeric_limits<unsigned int>::max()) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    for (char& c : err)
      if (c == '\n') c = ' ';
    return invalid(Error(err.empty() ? std::string("the document was refused") : err));
  }

  BufferData data(container->bin, path, files);
  Buffers buffers;
  buffers.views.reserve(prepared->buffers.size());
  for (const auto& record : prepared->buffers)
    if (auto added = data.add(record, buffers); !added) return std::unexpected(std::move(added.error()));

  std::vector<int> roots;
  int scene = model.defaultScene >= 0 ? model.defaultScene : (model.scenes.empty() ? -1 : 0);
  if (scene >= 0 && static_cast<std::size_t>(scene) < model.scenes.size()) {
    roots = model.scenes[static_cast<std::size_t>(scene)].nodes;
  } else if (model.scenes.empty()) {
    for (std::size_t i = 0; i < model.nodes.size(); ++i) roots.push_back(static_cast<int>(i));
  }

  // Each node is processed at most once, the first time the walk reaches it: a file
  // that shares subtrees (or loops) cannot multiply the work beyond its node count.
  std::vector<bool> visited(model.nodes.size(), false);
  std::vector<std::pair<int, M4>> work;
  for (int r : roots) work.push_back({r, M4{}});
  std::vector<ModelPart> parts;
  // Each mesh is decoded once, the first time a node names it; later nodes share it.
  std::vector<std::optional<std::vector<MeshPart>>> meshes(model.meshes.size());
  Decoding decoding{model, buffers, prepared->images, path, {}, {}, {}, {}, 0};
  decoding.textures.resize(prepared->images.size());
  Placed placed;
  while (!work.empty()) {
    auto [index, parent] = work.back();
    work.pop_back();
    if (index < 0 || static_cast<std::size_t>(index) >= model.nodes.size() || visited[static_cast<std::size_t>(index)])
      continue;
    visited[static_cast<std::size_t>(index)] = true;
    const auto& node = model.nodes[static_cast<std::size_t>(index)];
    M4 world = mul(parent, local_matrix(node));
    for (int child : node.children) work.push_back({child, world});
    if (node.mesh < 0 || static_cast<std::size_t>(node.mesh) >= model.meshes.size()) continue;
    const auto& mesh = model.meshes[static_cast<std::size_t>(node.mesh)];
    auto& decoded = meshes[static_cast<std::size_t>(node.mesh)];
    if (!decoded) {
      auto made = decode_mesh(decoding, mesh, placed);
      if (!made) return std::unexpected(std::move(made.error()));
      decoded = std::move(*made);
    }
    // Refused as soon as it passes, before the walk goes on.
    for (const MeshPart& d : *decoded)
      if (auto placing = place(placed, *d.geometry, path); !placing) return std::unexpected(placing.error());
    emit_mesh(node, mesh, *decoded, world, parts);
  }
  return complete_parts(std::move(parts), path);
}

}  // namespace zub::resource::detail
