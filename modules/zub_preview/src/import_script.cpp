// The conversion script that Blender runs headless: it bakes a model file into a
// .zmodel manifest with raw triangle frames (.mesh) and PNG textures (.ztex).

#include "zub/preview/model_import.hpp"

namespace zub::preview {

// Hands out the whole Python program as text; import_model_with_blender writes it to import.py and
// passes the source and manifest paths after "--". The script empties the scene, picks an importer
// by the lower-case extension, samples the evaluated triangles frame by frame into .mesh files
// beside the manifest, and dumps the JSON manifest as its last act. A run that raises on the way
// therefore leaves no finished manifest, and the raised error reaches the caller as a non-zero
// exit status together with text on the child's output.
std::string_view import_script() {
  // Everything between the PY delimiters is Python, so a note added inside becomes part of the
  // script. Each vertex is eight little-endian floats (position, normal, u, 1 - v), so a triangle
  // takes 96 bytes; the reader of .mesh files depends on that layout. AXES turns Z-up into Y-up:
  // (0, 0, 1) becomes (0, 1, 0). A mirrored instance has its corners reversed to keep the winding
  // outward. A clip is sampled at 24 frames per second at most: 60 frames at 30 fps last 2
  // seconds, giving 48 intervals and 49 samples.
  static constexpr std::string_view script = R"PY(# Written by the Zub editor for each model conversion.
import bpy, hashlib, json, math, os, struct, sys
from mathutils import Matrix

args = sys.argv[sys.argv.index("--") + 1:]
source, manifest = args[0], args[1]
out_dir = os.path.dirname(manifest)
suffix = os.path.splitext(source)[1].lower()
bpy.ops.wm.read_factory_settings(use_empty=True)

def import_source():
    if suffix in (".glb", ".gltf"):
        return bpy.ops.import_scene.gltf(filepath=source)
    if suffix == ".fbx":
        if hasattr(bpy.ops.wm, "fbx_import"):
            return bpy.ops.wm.fbx_import(filepath=source, use_anim=True)
        return bpy.ops.import_scene.fbx(filepath=source, use_anim=True, use_image_search=False)
    if suffix == ".usdz":
        return bpy.ops.wm.usd_import(filepath=source)
    if suffix == ".stl":
        return bpy.ops.wm.stl_import(filepath=source)
    if suffix == ".obj":
        return bpy.ops.wm.obj_import(filepath=source)
    raise RuntimeError("Unsupported model extension: {}".format(suffix))

result = import_source()
scene = bpy.context.scene
if "FINISHED" not in result or not any(o.type == "MESH" for o in scene.objects):
    raise RuntimeError("The file contains no importable mesh geometry")

AXES = Matrix.Rotation(-math.pi / 2, 4, "X")
slots, slot_index, textures, warnings = [], {}, {}, []

def follow(link_socket):
    if not link_socket.is_linked:
        return None
    node = link_socket.links[0].from_node
    while node.type == "REROUTE" and node.inputs[0].is_linked:
        node = node.inputs[0].links[0].from_node
    return node

def save_texture(image):
    if image.name in textures:
        return textures[image.name]
    name = "texture-{}.ztex".format(len(textures))
    path = os.path.join(out_dir, name)
    old = image.file_format
    try:
        image.file_format = "PNG"
        image.save(filepath=path)
    except Exception:
        if os.path.exists(path):
            os.remove(path)
        warnings.append('Could not read base-color texture "{}"; using the material color'.format(image.name))
        name = None
    finally:
        image.file_format = old
    textures[image.name] = name
    return name

def base_color(socket):
    node = follow(socket)
    if node is None:
        v = socket.default_value
        return None, [v[0], v[1], v[2]]
    if node.type == "TEX_IMAGE" and node.image:
        return node.image, [1.0, 1.0, 1.0]
    if node.type == "MIX_RGB" and node.blend_type == "MULTIPLY":
        a, b = node.inputs[1], node.inputs[2]
        inner = follow(a)
        if inner is not None and not b.is_linked and inner.type == "TEX_IMAGE" and inner.image:
            f = node.inputs[0].default_value
            return inner.image, [1 + (b.default_value[i] - 1) * f for i in range(3)]
    return None, [1.0, 1.0, 1.0]

def alpha_rule(socket):
    if socket is None:
        return 1.0, False, 0.0
    node = follow(socket)
    if node is None:
        v = socket.default_value
        return v, v < 0.999, 0.0
    if node.type == "MATH":
        if node.operation == "GREATER_THAN":
            return factor(node.inputs[0]), False, node.inputs[1].default_value
        if node.operation == "SUBTRACT":
            lt = follow(node.inputs[1])
            if lt is not None and lt.type == "MATH" and lt.operation == "LESS_THAN":
                return factor(lt.inputs[0]), False, lt.inputs[1].default_value
        if node.operation == "MULTIPLY" and not node.inputs[1].is_linked:
            a, blended, cutoff = alpha_rule(node.inputs[0])
            return a * node.inputs[1].default_value, cutoff == 0, cutoff
    return 1.0, True, 0.0

def factor(socket):
    return socket.default_value if not socket.is_linked else 1.0

def material_slot(mat):
    key = mat.name_full if mat else None
    if key in slot_index:
        return slot_index[key]
    entry = {"color": [1.0, 1.0, 1.0, 1.0], "texture": None, "blended": False, "unlit": False, "cutoff": 0.0,
             "roughness": 0.5, "metallic": 0.0, "emission": [0.0, 0.0, 0.0], "double_sided": False}
    if mat:
        entry["double_sided"] = not mat.use_backface_culling
        entry["color"] = list(mat.diffuse_color)
        if mat.use_nodes and mat.node_tree:
            nodes = mat.node_tree.nodes
            output = next((n for n in nodes if n.type == "OUTPUT_MATERIAL" and n.is_active_output), None)
            shader = follow(output.inputs["Surface"]) if output else None
            principled = shader if shader is not None and shader.type == "BSDF_PRINCIPLED" else \
                next((n for n in nodes if n.type == "BSDF_PRINCIPLED"), None)
            entry["unlit"] = shader is not None and shader.type in ("EMISSION", "BACKGROUND")
            color_in = None
            if entry["unlit"]:
                color_in = shader.inputs.get("Color")
            elif principled is not None:
                color_in = principled.inputs.get("Base Color")
            if color_in is not None:
                image, rgb = base_color(color_in)
                entry["color"][0:3] = rgb
                if image is not None:
                    entry["texture"] = save_texture(image)
            if principled is not None:
                a, blended, cutoff = alpha_rule(principled.inputs.get("Alpha"))
                entry["color"][3], entry["blended"], entry["cutoff"] = a, blended, cutoff
                entry["roughness"] = principled.inputs["Roughness"].default_value
                entry["metallic"] = principled.inputs["Metallic"].default_value
                em = principled.inputs.get("Emission Color") or principled.inputs.get("Emission")
                strength = principled.inputs.get("Emission Strength")
                s = strength.default_value if strength is not None else 1.0
                if em is not None:
                    entry["emission"] = [em.default_value[i] * s for i in range(3)]
    slot_index[key] = len(slots)
    slots.append(entry)
    return slot_index[key]

frames, digests = [], {}
lo, hi = [math.inf] * 3, [-math.inf] * 3

def sample(t):
    scene.frame_set(int(math.floor(t)), subframe=t % 1)
    graph = bpy.context.evaluated_depsgraph_get()
    index = len(frames)
    files, hashes = {}, {}
    for inst in graph.object_instances:
        obj = inst.object
        if obj.type != "MESH":
            continue
        mesh = obj.to_mesh()
        mesh.calc_loop_triangles()
        m = AXES @ inst.matrix_world
        n3 = m.to_3x3()
        normal_m = n3.inverted_safe().transposed()
        flip = n3.determinant() < 0
        uv = mesh.uv_layers.active
        for tri in mesh.loop_triangles:
            mat = mesh.materials[tri.material_index] if tri.material_index < len(mesh.materials) else None
            s = material_slot(mat)
            if s not in files:
                name = "frame-{}-{}.mesh".format(index, s)
                files[s] = (name, open(os.path.join(out_dir, name), "wb"))
                hashes[s] = hashlib.sha256()
            loops = list(tri.loops)
            if flip:
                loops.reverse()
            data = b""
            for li in loops:
                v = mesh.vertices[mesh.loops[li].vertex_index]
                p = m @ v.co
                n = (normal_m @ mesh.loops[li].normal).normalized()
                u, w = (uv.data[li].uv if uv else (0.0, 0.0))
                for i in range(3):
                    lo[i] = min(lo[i], p[i])
                    hi[i] = max(hi[i], p[i])
                data += struct.pack("<8f", p[0], p[1], p[2], n[0], n[1], n[2], u, 1.0 - w)
            files[s][1].write(data)
            hashes[s].update(data)
        obj.to_mesh_clear()
    frame = {}
    for s, (name, f) in files.items():
        f.close()
        digest = hashes[s].hexdigest()
        if digest in digests:
            os.remove(os.path.join(out_dir, name))
            name = digests[digest]
        else:
            digests[digest] = name
        frame[s] = name
    frames.append(frame)
    return index

def bake(name, start, end, clips):
    fps = scene.render.fps / scene.render.fps_base
    seconds = (end - start) / fps
    intervals = max(1, round(seconds * min(fps, 24))) if seconds > 0 else 0
    first = len(frames)
    for i in range(intervals + 1):
        sample(start + (end - start) * i / max(1, intervals))
    clips.append({"name": name, "fps": intervals / seconds if intervals else fps, "first": first,
                  "count": intervals + 1})

sample(scene.frame_start)
clips = []
ranges = []
for obj in scene.objects:
    ad = obj.animation_data
    if ad and ad.action:
        ranges.append(tuple(ad.action.frame_range))
    if ad:
        for track in ad.nla_tracks:
            if not track.mute:
                for strip in track.strips:
                    ranges.append((strip.frame_start, strip.frame_end))
if ranges:
    bake("Default", min(r[0] for r in ranges), max(r[1] for r in ranges), clips)

rest = 0
if any(o.type == "ARMATURE" for o in scene.objects) or \
        any(o.type == "MESH" and o.data.shape_keys for o in scene.objects):
    for obj in scene.objects:
        if obj.animation_data:
            obj.animation_data.action = None
            for track in obj.animation_data.nla_tracks:
                track.mute = True
        if obj.type == "ARMATURE":
            obj.data.pose_position = "REST"
        if obj.type == "MESH" and obj.data.shape_keys:
            for key in obj.data.shape_keys.key_blocks:
                key.value = 0.0
    rest = sample(scene.frame_start)

if not slots or all(not f for f in frames):
    raise RuntimeError("The file contains no triangulated mesh geometry")
doc = {"materials": slots,
       "frames": [[f.get(s) for s in range(len(slots))] for f in frames],
       "clips": clips, "rest": rest, "bounds": [lo, hi], "warnings": warnings}
with open(manifest, "w", encoding="utf-8") as f:
    json.dump(doc, f, allow_nan=False)
)PY";
  // The view points at a literal with static storage, so it stays valid for the whole run and
  // nobody has to own it. The order at the script's end matters: clips are baked before the rest
  // pose is sampled, because that step clears the actions, mutes the tracks and zeroes the shape
  // keys. Without an armature or shape keys, "rest" stays 0, the sample taken at the scene's
  // start. A sampled frame whose bytes hash like an earlier one reuses that file's name, so
  // several frames may share one .mesh, and no file may be deleted on behalf of a single frame.
  return script;
}

}  // namespace zub::preview
