// Wavefront OBJ with MTL libraries, read into models of one shared index list each.
// A model starts at every "o" or "g" line and at every change of material, faces
// become fans, points and lines degenerate triangles.
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "model_loading_internal.hpp"

namespace zub::resource::detail {

namespace {

// Splits at runs of spaces and tabs, so no word is empty. The words are views into the line and
// last only as long as its text.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Returns everything after the keyword with the outer blanks removed, so names may contain spaces:
// "usemtl dark wood" gives "dark wood". The keyword must occur in the line; callers pass the
// line's first word, so the first match is the keyword itself.
std::string_view rest_after(std::string_view line, std::string_view keyword) {
  std::size_t at = line.find(keyword) + keyword.size();
  std::string_view r = line.substr(at);
  while (!r.empty() && (r.front() == ' ' || r.front() == '\t')) r.remove_prefix(1);
  while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) r.remove_suffix(1);
  return r;
}

bool to_float(std::string_view s, float& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole word has to be a number, so "1.5x" is refused, and the finite test also refuses
  // "inf" and "nan", which from_chars accepts.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t line_no = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    // On a last line without a line break `nl` is npos, and substr then takes all that is left.
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank and comment lines are counted too, so the numbers in error messages match those of a
    // text editor. Counting starts at 1.
    ++line_no;
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    // The callback ends the walk by returning false; the callers do so after storing an error.
    if (!f(line, line_no)) return;
  }
}

// Collects the materials of one MTL library in file order, repeated names included. Lines with
// other keywords or too few words are ignored, but an unreadable number in Kd or d fails the
// library.
Result<std::vector<ObjMaterial>> parse_mtl(std::string_view text) {
  std::vector<ObjMaterial> out;
  std::optional<Error> error;
  for_each_line(text, [&](std::string_view line, std::size_t no) {
    auto w = words(line);
    if (w.empty()) return true;
    if (w[0] == "newmtl") {
      ObjMaterial m;
      m.name = std::string(rest_after(line, "newmtl"));
      out.push_back(std::move(m));
      return true;
    }
    // Properties belong to the latest "newmtl", so those before the first one have nowhere to go.
    if (out.empty()) return true;
    ObjMaterial& m = out.back();
    if (w[0] == "Kd" && w.size() >= 4) {
      std::array<float, 3> kd{};
      for (int k = 0; k < 3; ++k)
        if (!to_float(w[k + 1], kd[k])) {
          error = Error(fmt::format("line {}: bad Kd value", no));
          return false;
        }
      m.diffuse = kd;
    } else if (w[0] == "d" && w.size() >= 2) {
      float d;
      if (!to_float(w[1], d)) {
        error = Error(fmt::format("line {}: bad d value", no));
        return false;
      }
      m.dissolve = d;
    } else if (w[0] == "map_Kd" && w.size() >= 2) {
      // Options may stand between the keyword and the file name, so the last word is taken:
      // "map_Kd -s 1 1 1 wood.png" gives "wood.png".
      m.diffuse_map = std::string(w.back());
    }
    return true;
  });
  if (error) return std::unexpected(*error);
  return out;
}

// State of one pass over an OBJ file. The number lists and the current name and material last for
// the whole file, while vertex_of and the two flags belong to the open model and are reset when
// current() opens the next.
struct Reader {
  // Flat lists in file order, three floats for each position and normal and two for each texture
  // coordinate. Indices in the file count over the whole file, so these are not cleared between
  // models.
  std::vector<float> v, vt, vn;
  std::vector<ObjModel> models;
  // Maps a resolved position, texture and normal triple to its vertex in the open model, so that
  // corners naming the same triple share one vertex.
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::uint32_t> vertex_of;
  // Whether each vertex of the open model so far has had a texture coordinate and a normal.
  bool all_vt = true, all_vn = true;
  std::string name;
  // Position in the list of "usemtl" names, not in the list of materials, which is read after the
  // whole file. -1 means that no material has been named yet.
  int material = -1;
  bool open = false;

  // Only notes the new name. The model itself is made by current() when the first element arrives,
  // so an "o" or "g" line without elements leaves no model behind.
  void start(std::string new_name) {
    finish();
    name = std::move(new_name);
  }
  // Closes the open model. Texture coordinates and normals match the positions one to one only if
  // every vertex had them; otherwise the list is cleared, and complete_geometry later fills it.
  // Calling it with nothing open does no harm.
  void finish() {
    if (open && !models.empty()) {
      ObjModel& m = models.back();
      if (!all_vt) m.texcoords.clear();
      if (!all_vn) m.normals.clear();
    }
    open = false;
  }
  ObjModel& current() {
    if (!open) {
      ObjModel m;
      m.name = name;
      m.material = material;
      models.push_back(std::move(m));
      vertex_of.clear();
      all_vt = all_vn = true;
      open = true;
    }
    return models.back();
  }

  // "p/t/n" to the model's vertex index; an error text for a bad reference.
  std::optional<std::string> vertex(std::string_view ref, std::uint32_t& out) {
    // 0 stands for a field left out, which is free to use because OBJ counts from 1 and a written
    // 0 is refused. "3//2" becomes 3, 0, 2.
    std::int64_t idx[3] = {0, 0, 0};
    std::size_t field = 0, start = 0;
    for (std::size_t i = 0; i <= ref.size(); ++i) {
      // The loop runs one step past the text so that the last field is handled like those that end
      // in a slash.
      if (i == ref.size() || ref[i] == '/') {
        if (field > 2) return "too many '/' in a vertex";
        std::string_view part = ref.substr(start, i - start);
        // from_chars takes no '+', which OBJ writers may put before an index.
        if (part.size() > 1 && part[0] == '+' && part[1] != '-') part.remove_prefix(1);
        if (!part.empty()) {
          auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), idx[field]);
          if (ec != std::errc() || p != part.data() + part.size() || idx[field] == 0) return "bad vertex index";
        } else if (field == 0) {
          return "a vertex without a position";
        }
        ++field;
        start = i + 1;
      }
    }
    const std::size_t counts[3] = {v.size() / 3, vt.size() / 2, vn.size() / 3};
    for (int k = 0; k < 3; ++k) {
      if (idx[k] == 0) continue;
      std::int64_t n = static_cast<std::int64_t>(counts[k]);
      // Negative indices count back from the entries read so far, so they must be resolved here
      // and not at the end of the file. With 8 positions, -1 is 8 and -8 is 1, while -9 gives 0
      // and is refused.
      std::int64_t resolved = idx[k] < 0 ? n + idx[k] + 1 : idx[k];
      if (resolved < 1 || resolved > n) return "vertex index out of range";
      idx[k] = resolved;
    }
    // This must come before the lookup: opening a new model empties vertex_of, and an index from
    // the previous model would mean nothing in this one.
    ObjModel& m = current();
    auto key = std::make_tuple(idx[0], idx[1], idx[2]);
    if (auto it = vertex_of.find(key); it != vertex_of.end()) {
      out = it->second;
      return std::nullopt;
    }
    // The new vertex gets the number of vertices already in the model, so this is read before its
    // position is added.
    out = static_cast<std::uint32_t>(m.positions.size() / 3);
    vertex_of.emplace(key, out);
    for (int k = 0; k < 3; ++k) m.positions.push_back(v[(idx[0] - 1) * 3 + k]);
    // A missing coordinate adds nothing, which shifts the list against the positions. all_vt
    // records that, and finish() then discards the list.
    if (idx[1]) for (int k = 0; k < 2; ++k) m.texcoords.push_back(vt[(idx[1] - 1) * 2 + k]);
    else all_vt = false;
    if (idx[2]) for (int k = 0; k < 3; ++k) m.normals.push_back(vn[(idx[2] - 1) * 3 + k]);
    else all_vn = false;
    return std::nullopt;
  }
};

}  // namespace

// Works in three steps: one pass over the lines fills the Reader, then the libraries are read and
// material names resolved, and last each model becomes a part. A bad line fails the whole file,
// while a bad library costs only the materials.
Result<std::vector<ModelPart>> parse_obj_file(std::string_view path, std::span<const std::uint8_t> bytes,
                                              ReferencedFiles& files) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Reader r;
  std::vector<std::string> libraries;
  std::map<std::string, int, std::less<>> used_materials;  // usemtl name, resolved later
  std::vector<std::string> material_names;
  std::optional<Error> error;
  for_each_line(text, [&](std::string_view line, std::size_t no) {
    auto w = words(line);
    if (w.empty()) return true;
    // Stores the error with its line number and returns false, so returning its result also ends
    // the walk over the lines.
    auto bad = [&](std::string_view why) {
      error = Error(fmt::format("line {}: {}", no, why));
      return false;
    };
    const std::string_view key = w[0];
    if (key == "v" || key == "vn" || key == "vt") {
      std::size_t need = key == "vt" ? 2 : 3;
      // A texture coordinate may have a single number, in which case the second becomes 0: "vt
      // 0.5" is stored as 0.5, 0. Numbers beyond those needed are ignored.
      if (w.size() < need + 1 && !(key == "vt" && w.size() == 2)) return bad("too few numbers");
      auto& list = key == "v" ? r.v : key == "vn" ? r.vn : r.vt;
      for (std::size_t k = 0; k < need; ++k) {
        float f = 0;
        if (k + 1 < w.size() && !to_float(w[k + 1], f)) return bad("not a number");
        list.push_back(f);
      }
    } else if (key == "f" || key == "l" || key == "p") {
      std::vector<std::uint32_t> ids;
      for (std::size_t k = 1; k < w.size(); ++k) {
        std::uint32_t id;
        if (auto why = r.vertex(w[k], id)) return bad(*why);
        ids.push_back(id);
      }
      if (ids.empty()) return bad("an element without vertices");
      // The vertex calls above have opened the model if need be, so this is the one that `ids`
      // counts in.
      auto& idx = r.current().indices;
      if (key == "f") {
        if (ids.size() < 3) return bad("a face needs three vertices");
        // Every triangle of the fan starts at the first corner: a face 0 1 2 3 gives 0 1 2 and 0 2
        // 3.
        for (std::size_t k = 1; k + 1 < ids.size(); ++k) idx.insert(idx.end(), {ids[0], ids[k], ids[k + 1]});
      } else if (key == "l") {
        if (ids.size() < 2) return bad("a line needs two vertices");
        for (std::size_t k = 0; k + 1 < ids.size(); ++k) idx.insert(idx.end(), {ids[k], ids[k + 1], ids[k + 1]});
      } else {
        for (auto id : ids) idx.insert(idx.end(), {id, id, id});
      }
    } else if (key == "o" || key == "g") {
      r.start(std::string(rest_after(line, key)));
    } else if (key == "usemtl") {
      std::string name(rest_after(line, "usemtl"));
      // Names are numbered in order of first use. emplace leaves a known name alone, so coming
      // back to a material gives its old number.
      auto [it, added] = used_materials.emplace(name, static_cast<int>(material_names.size()));
      if (added) material_names.push_back(name);
      // Naming the current material again does not split the model. After a real change the next
      // element opens a new model under the same name.
      if (r.material != it->second) {
        std::string keep = r.name;
        r.finish();
        r.name = keep;
        r.material = it->second;
      }
    } else if (key == "mtllib") {
      for (std::size_t k = 1; k < w.size(); ++k) libraries.emplace_back(w[k]);
    }
    return true;
  });
  if (error) return std::unexpected(Error(fmt::format("{}: invalid OBJ", path), *error));
  // No line follows the last model to close it, so its incomplete lists are cleared here.
  r.finish();

  // Materials: every library in order; any that cannot be read or parsed leaves the
  // whole model without materials.
  std::vector<ObjMaterial> materials;
  bool materials_ok = true;
  for (const auto& lib : libraries) {
    // A library named again adds nothing: the first of equal names wins.
    if (files.named_before(path, lib)) continue;
    auto data = files.get(path, lib);
    if (!data) { materials_ok = false; break; }
    // `data` shares ownership of these bytes until the end of this round; the parsed materials
    // hold strings of their own.
    const Bytes& text_of_lib = **data;
    auto parsed = parse_mtl(std::string_view(reinterpret_cast<const char*>(text_of_lib.data()), text_of_lib.size()));
    if (!parsed) { materials_ok = false; break; }
    materials.insert(materials.end(), parsed->begin(), parsed->end());
  }
  if (!materials_ok) materials.clear();
  // usemtl names to positions in the material list.
  std::vector<int> resolved(material_names.size(), -1);
  // The search stops at the first match, in library order. A name found in no library keeps -1,
  // and its models get the default colour.
  for (std::size_t i = 0; i < material_names.size(); ++i)
    for (std::size_t m = 0; m < materials.size(); ++m)
      if (materials[m].name == material_names[i]) {
        resolved[i] = static_cast<int>(m);
        break;
      }

  std::vector<ModelPart> parts;
  for (std::size_t i = 0; i < r.models.size(); ++i) {
    ObjModel m = std::move(r.models[i]);
    // Turns the number of a "usemtl" name into a position in `materials`, or -1.
    m.material = m.material >= 0 ? resolved[static_cast<std::size_t>(m.material)] : -1;
    // Positions count from 1, so the first model without a name is called "Part 1".
    parts.push_back(obj_model_to_part(m, materials, i + 1, path));
  }
  return complete_parts(std::move(parts), path);
}

}  // namespace zub::resource::detail

namespace zub::resource {

// Regroups the flat lists into vectors, completes the geometry and applies the material. A
// material outside the list, -1 included, leaves the part grey, opaque and without a texture.
ModelPart obj_model_to_part(const ObjModel& model, const std::vector<ObjMaterial>& materials, std::size_t position,
                            std::string_view model_path) {
  ModelPart part;
  auto g = std::make_shared<PartGeometry>();
  for (std::size_t i = 0; i + 3 <= model.positions.size(); i += 3)
    g->positions.push_back({model.positions[i], model.positions[i + 1], model.positions[i + 2]});
  for (std::size_t i = 0; i + 3 <= model.normals.size(); i += 3)
    g->normals.push_back({model.normals[i], model.normals[i + 1], model.normals[i + 2]});
  for (std::size_t i = 0; i + 2 <= model.texcoords.size(); i += 2)
    g->uvs.push_back({model.texcoords[i], 1.0f - model.texcoords[i + 1]});
  g->indices = model.indices;
  // Must run before the geometry is handed over, since it makes up normals and coordinates that
  // finish() cleared. Its result is not needed here: complete_parts drops parts without indices.
  detail::complete_geometry(*g);
  part.geometry = std::move(g);
  const ObjMaterial* m = model.material >= 0 && static_cast<std::size_t>(model.material) < materials.size()
                             ? &materials[static_cast<std::size_t>(model.material)] : nullptr;
  part.color = {0.8f, 0.8f, 0.8f, 1.0f};
  if (m) {
    if (m->diffuse) part.color = {(*m->diffuse)[0], (*m->diffuse)[1], (*m->diffuse)[2], 1.0f};
    // The dissolve value becomes the alpha, and is set after the diffuse colour because that
    // assignment writes an alpha of 1.
    if (m->dissolve) part.color[3] = *m->dissolve;
    if (!m->diffuse_map.empty()) {
      std::string name = m->diffuse_map;
      for (char& c : name)
        if (c == '\\') c = '/';
      part.texture.kind = PartTexture::Kind::File;
      // The path is taken from the folder of the model, whichever library named the texture.
      part.texture.path = model_relative_path(model_path, name);
    }
  }
  part.name = model.name.empty() ? fmt::format("Part {}", position) : model.name;
  return part;
}

}  // namespace zub::resource
