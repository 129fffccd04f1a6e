// Shader translation (GLSL through shaderc, linked with SPIRV-Tools), material
// shader checks, and graphics pipelines from one description record.
#include <shaderc/shaderc.hpp>
#include <spirv-tools/libspirv.hpp>
#include <spirv-tools/linker.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <ranges>
#include <sstream>
#include <string>

#include "zub/graphics/pipeline.hpp"
#include "zub/graphics/shader_work.hpp"

namespace zub::graphics {

namespace {

struct StageName {
  std::string_view name;
  shaderc_shader_kind kind;
};

constexpr StageName stage_names[] = {
    {"vertex", shaderc_vertex_shader},         {"fragment", shaderc_fragment_shader},
    {"compute", shaderc_compute_shader},       {"raygen", shaderc_raygen_shader},
    {"miss", shaderc_miss_shader},             {"closesthit", shaderc_closesthit_shader},
    {"anyhit", shaderc_anyhit_shader},         {"intersection", shaderc_intersection_shader},
};

// One declared entry point: the shaderc kind to compile it as, the stage word for its macro, and
// the name it gets in the finished module.
struct Entry {
  shaderc_shader_kind kind;
  std::string stage;
  std::string name;
};

// A compile failure: "shader {label}" over the diagnostic, so that a caller that
// names the file itself can take the diagnostic alone.
std::unexpected<Error> shader_failure(std::string_view label, std::string diagnostic) {
  return std::unexpected(Error(std::move(diagnostic)).context(fmt::format("shader {}", label)));
}

// The entry points a source declares with "//! entry <stage> <name>" lines.
Result<std::vector<Entry>> declared_entries(std::string_view source, std::string_view label) {
  std::vector<Entry> entries;
  // Reads the source line by line as plain text, before any preprocessing, so a declaration inside
  // a disabled #if block counts as well.
  std::istringstream lines{std::string(source)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string marker, keyword, stage, name;
    // A line counts only if it has four words, the first two being exactly "//!" and "entry". "//!
    // entry fragment fs_main" declares a fragment entry; "//!entry fragment fs_main" is skipped as
    // an ordinary comment. Words after the name are ignored.
    if (!(words >> marker >> keyword >> stage >> name) || marker != "//!" || keyword != "entry") continue;
    const StageName* found = nullptr;
    for (const auto& s : stage_names)
      if (s.name == stage) found = &s;
    // A misspelt stage stops the whole compile instead of silently dropping the entry.
    if (!found) return shader_failure(label, fmt::format("unknown stage \"{}\" for entry {}", stage, name));
    entries.push_back({found->kind, stage, name});
  }
  if (entries.empty()) return shader_failure(label, "no entry point declared");
  return entries;
}

// SPIR-V words: a literal string from `at` on, and the words of one.
std::string read_string(std::span<const uint32_t> words, size_t at, size_t end) {
  const char* text = reinterpret_cast<const char*>(&words[at]);
  // A SPIR-V string ends at its first NUL byte. The length is capped at the words between `at` and
  // `end`, so a string without a terminator does not run into the next instruction.
  return std::string(text, strnlen(text, (end - at) * 4));
}
void append_string(std::vector<uint32_t>& out, std::string_view text) {
  // The extra word guarantees a terminating NUL, and the zero fill provides the padding. "main"
  // has 4 bytes and takes 4/4+1 = 2 words, "fs_main" has 7 and also takes 2, and an empty string
  // takes one zero word.
  std::vector<uint32_t> packed(text.size() / 4 + 1, 0);
  std::memcpy(packed.data(), text.data(), text.size());
  out.insert(out.end(), packed.begin(), packed.end());
}

// Opcode and storage class numbers from the SPIR-V standard.
constexpr uint32_t op_name = 5, op_entry_point = 15, op_variable = 59, storage_input = 1, storage_output = 3;

// The parts of a module that get edited, each remembered by its word position. Callers change
// names and interfaces here, and rebuild() then writes them back at those positions.
struct Walked {
  struct Entry {
    size_t at;
    std::string name;
    std::vector<uint32_t> interface;
  };
  std::vector<Entry> entries;
  std::map<uint32_t, uint32_t> stage_variables;  // id -> storage class, inputs and outputs only
  std::map<size_t, std::pair<uint32_t, std::string>> names;  // position -> (target, name)
};

// Visits the instructions after the five-word header. Each starts with a word holding its length
// in the upper 16 bits and its opcode in the lower 16.
Walked walk(const std::vector<uint32_t>& words) {
  Walked w;
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
    // A length of 0 would keep the loop on the same spot for ever, and one past the end would read
    // outside the module. Either ends the walk with what was found so far.
    if (count == 0 || i + count > words.size()) break;
    if (opcode == op_entry_point) {
      std::string name = read_string(words, i + 3, i + count);
      // The interface ids follow the name, which takes size/4+1 words. For "fs_main" that is 2
      // words, so the ids begin at i + 5.
      size_t first = i + 3 + name.size() / 4 + 1;
      w.entries.push_back({i, name, std::vector<uint32_t>(words.begin() + first, words.begin() + i + count)});
    } else if (opcode == op_variable && count >= 4 &&
               (words[i + 3] == storage_input || words[i + 3] == storage_output)) {
      // Word 2 is the variable's id and word 3 its storage class. Uniforms, push constants and
      // function locals are left out, so they are neither tagged nor added to an interface.
      w.stage_variables[words[i + 2]] = words[i + 3];
    } else if (opcode == op_name && count >= 3) {
      w.names[i] = {words[i + 1], read_string(words, i + 2, i + count)};
    }
    i += count;
  }
  return w;
}

// Rewrites the entry points and names of `words` from a walk whose entries and names were edited.
std::vector<uint32_t> rebuild(const std::vector<uint32_t>& words, const Walked& w) {
  // Looks entries up by their position in the old words, which stays valid even as the output
  // grows or shrinks.
  std::map<size_t, const Walked::Entry*> entries;
  for (const auto& e : w.entries) entries[e.at] = &e;
  // The header is copied unchanged. Its id bound still holds because editing adds no new ids.
  std::vector<uint32_t> out(words.begin(), words.begin() + 5);
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16;
    if (count == 0) break;
    // An edited instruction gets a placeholder as its first word, since its length is known only
    // after the name has been written. An entry named "main" with two interface ids comes to 1 + 2
    // + 2 + 2 = 7 words, so the placeholder becomes 7 << 16 | 15.
    size_t start = out.size();
    if (auto e = entries.find(i); e != entries.end()) {
      out.insert(out.end(), {0, words[i + 1], words[i + 2]});
      append_string(out, e->second->name);
      out.insert(out.end(), e->second->interface.begin(), e->second->interface.end());
      out[start] = (static_cast<uint32_t>(out.size() - start) << 16) | op_entry_point;
    } else if (auto n = w.names.find(i); n != w.names.end()) {
      out.insert(out.end(), {0, n->second.first});
      append_string(out, n->second.second);
      out[start] = (static_cast<uint32_t>(out.size() - start) << 16) | op_name;
    } else {
      // All other instructions are copied word for word and in order, as SPIR-V prescribes the
      // order of its sections.
      out.insert(out.end(), words.begin() + i, words.begin() + i + count);
    }
    i += count;
  }
  return out;
}

// Every input and output an entry declares belongs to its interface, used or not:
// the declared stage interface is the contract between stages, so a varying that one
// stage ignores still counts as consumed. Before linking, each module's entry point is
// named and its stage variables are tagged "entry::name"; linking prunes unused
// interface variables, and restore_interfaces() puts the tagged ones back.
void prepare_entry_point(std::vector<uint32_t>& words, std::string_view name) {
  Walked w = walk(words);
  // A tag names one entry, so a module with none or several is left as it is.
  if (w.entries.size() != 1) return;
  w.entries[0].name = std::string(name);
  // Adds the inputs and outputs the compiler did not list and skips those already there, since an
  // interface may not name an id twice.
  for (uint32_t id : std::views::keys(w.stage_variables))
    if (std::find(w.entries[0].interface.begin(), w.entries[0].interface.end(), id) == w.entries[0].interface.end())
      w.entries[0].interface.push_back(id);
  // Tags the debug name of each input and output, so `uv` in fs_main becomes "fs_main::uv".
  // Linking renumbers ids but keeps names, so the tag is what still ties a variable to its entry
  // afterwards.
  for (auto& [at, named] : w.names)
    if (w.stage_variables.contains(named.first)) named.second = std::string(name) + "::" + named.second;
  words = rebuild(words, w);
}

// The counterpart of prepare_entry_point(). It must run on every module prepared that way, even
// one that is never linked, or the tags stay in the names.
void restore_interfaces(std::vector<uint32_t>& words) {
  Walked w = walk(words);
  std::map<std::string, Walked::Entry*> by_name;
  for (auto& e : w.entries) by_name[e.name] = &e;
  for (auto& [at, named] : w.names) {
    // Splits at the first "::". "fs_main::uv" divides at 7, giving the entry "fs_main" and, from 7
    // + 2, the name "uv". Names without a tag, and names of anything but inputs and outputs, are
    // left alone.
    size_t split = named.second.find("::");
    if (split == std::string::npos || !w.stage_variables.contains(named.first)) continue;
    if (auto e = by_name.find(named.second.substr(0, split)); e != by_name.end()) {
      auto& interface = e->second->interface;
      if (std::find(interface.begin(), interface.end(), named.first) == interface.end())
        interface.push_back(named.first);
    }
    // The tag is removed even if no entry of that name is found.
    named.second = named.second.substr(split + 2);
  }
  words = rebuild(words, w);
}

std::string collect(std::string& sink) { return sink.empty() ? std::string("unknown error") : sink; }

}  // namespace

// Compiles the whole source once per declared entry, each time with different macros, and links
// the results into one module. Any failure returns an error labelled with the shader; no partial
// module is returned.
Result<std::vector<uint32_t>> compile_glsl(std::string_view source, std::string_view label, bool validate) {
  auto entries = declared_entries(source, label);
  if (!entries) return std::unexpected(entries.error());

  // Ray tracing needs SPIR-V 1.4; everything else is written as 1.3.
  bool ray = source.find("GL_EXT_ray_query") != std::string_view::npos ||
             source.find("GL_EXT_ray_tracing") != std::string_view::npos;
  // One compiler serves all entries, while the options are built afresh for each so that the
  // macros of one entry do not leak into the next.
  shaderc::Compiler compiler;
  std::vector<std::vector<uint32_t>> modules;
  for (const Entry& entry : *entries) {
    shaderc::CompileOptions options;
    options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
    options.SetTargetSpirv(ray ? shaderc_spirv_version_1_4 : shaderc_spirv_version_1_3);
    // These macros let the source select the code for the entry being compiled. "//! entry
    // closesthit hit_main" defines ZUB_ENTRY_hit_main and ZUB_STAGE_CLOSESTHIT: the entry name
    // keeps its case, the stage is upper-cased.
    options.AddMacroDefinition("ZUB_ENTRY_" + entry.name);
    std::string stage_macro = "ZUB_STAGE_" + entry.stage;
    // toupper() is undefined for negative values, hence the detour through unsigned char.
    for (char& c : stage_macro) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    options.AddMacroDefinition(stage_macro);
    // GLSL entry functions are called main, so each module comes out with that name.
    // prepare_entry_point() replaces it with the declared one, without which the linked module
    // would hold several entries of the same name.
    auto result = compiler.CompileGlslToSpv(source.data(), source.size(), entry.kind, "glsl", "main", options);
    if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
      std::string message = result.GetErrorMessage();
      while (!message.empty() && message.back() == '\n') message.pop_back();
      return shader_failure(label, std::move(message));
    }
    std::vector<uint32_t> words(result.cbegin(), result.cend());
    prepare_entry_point(words, entry.name);
    modules.push_back(std::move(words));
  }

  // Messages of any severity from the linker and the validator gather here, joined by "; ". Both
  // steps share the string, so a validation error may be preceded by remarks from linking.
  std::string messages;
  auto consumer = [&](spv_message_level_t, const char*, const spv_position_t&, const char* text) {
    if (!messages.empty()) messages += "; ";
    messages += text;
  };
  std::vector<uint32_t> linked;
  // A single module needs no linking, but it was tagged like the rest and has to be restored too.
  if (modules.size() == 1) {
    linked = std::move(modules[0]);
    restore_interfaces(linked);
  } else {
    spvtools::Context context(SPV_ENV_VULKAN_1_3);
    context.SetMessageConsumer(consumer);
    spvtools::LinkerOptions options;
    if (spvtools::Link(context, modules, &linked, options) != SPV_SUCCESS)
      return shader_failure(label, "SPIR-V generation failed: " + collect(messages));
    restore_interfaces(linked);
  }
  // Without validation, the module is returned as soon as its interfaces are restored.
  if (!validate) return linked;
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_3);
  tools.SetMessageConsumer(consumer);
  if (!tools.Validate(linked)) return shader_failure(label, "SPIR-V generation failed: " + collect(messages));
  return linked;
}

Result<VkShaderModule> create_shader_module_from_words(VkDevice device, std::span<const uint32_t> words) {
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // Vulkan takes the size in bytes, though the code is passed as 32-bit words.
  info.codeSize = words.size() * 4;
  info.pCode = words.data();
  VkShaderModule module = VK_NULL_HANDLE;
  if (VkResult r = vkCreateShaderModule(device, &info, nullptr, &module); r != VK_SUCCESS)
    return std::unexpected(vk_error(r));
  // The caller owns the module and has to destroy it with the same device.
  return module;
}

Result<VkShaderModule> create_shader_module_from_words(const Gfx& gfx, std::span<const uint32_t> words) {
  return create_shader_module_from_words(gfx.device, words);
}

Result<VkShaderModule> create_shader_module(const Gfx& gfx, std::string_view source, std::string_view label) {
  auto words = compile_engine_glsl(source, label);
  if (!words) return std::unexpected(words.error());
  return create_shader_module_from_words(gfx, *words);
}

// ---- material shaders ----

namespace {

namespace op {
constexpr uint32_t Capability = 17, EntryPoint = 15, TypeFloat = 22, TypeVector = 23, TypeStruct = 30, TypePointer = 32,
                   Variable = 59, Decorate = 71;
}
constexpr uint32_t model_fragment = 4;
constexpr uint32_t decoration_builtin = 11, decoration_location = 30, decoration_binding = 33,
                   decoration_set = 34;
constexpr uint32_t storage_push_constant = 9;

// A material shader is validated with no optional capability granted: what a plain
// fragment shader over floats, integers and vectors declares, and the image queries and
// derivatives every device has. Anything else (64-bit or small numbers, demotion,
// subgroups, ray queries...) might not be there on the player's device.
constexpr uint32_t material_capabilities[] = {
    0,   // Matrix
    1,   // Shader
    43,  // Sampled1D
    44,  // Image1D
    49,  // StorageImageExtendedFormats
    50,  // ImageQuery
    51,  // DerivativeControl
};

// The capability's name as the disassembler spells it ("Float64"), else its number.
std::string capability_name(uint32_t capability) {
  // Builds the smallest module that can be disassembled: the five header words and a single
  // OpCapability instruction. That instruction is 2 words long, hence 2 << 16 combined with the
  // opcode.
  const std::vector<uint32_t> module = {0x07230203, 0x00010300, 0, 1, 0, (2u << 16) | op::Capability, capability};
  std::string text;
  spvtools::SpirvTools tools(SPV_ENV_UNIVERSAL_1_6);
  // Discards diagnostics, because a capability the disassembler does not know is an expected case
  // here and not an error.
  tools.SetMessageConsumer([](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
  constexpr std::string_view prefix = "OpCapability ";
  // Without the header the text is one line such as "OpCapability Float64". Cutting off the prefix
  // and the trailing newline leaves "Float64".
  if (tools.Disassemble(module, &text, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER) && text.starts_with(prefix)) {
    text.erase(0, prefix.size());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (!text.empty()) return text;
  }
  return std::to_string(capability);
}

// What the material checks need to know about one id. The location is optional because 0 is a
// valid location and must differ from having none.
struct Decorations {
  std::optional<uint32_t> location;
  bool builtin = false;
  // Set by either a binding or a descriptor set decoration, both of which mark an id as a bound
  // resource.
  bool resource = false;
};

// The parts of a module that the material checks look at, indexed by SPIR-V id. Unlike Walked it
// is read-only and keeps no positions.
struct Module {
  struct EntryPoint {
    uint32_t model;
    uint32_t function;
    std::string name;
    std::vector<uint32_t> interface;
  };
  std::vector<EntryPoint> entries;
  std::vector<uint32_t> capabilities;
  std::map<uint32_t, Decorations> decorations;
  std::map<uint32_t, std::vector<uint32_t>> types;     // id -> instruction words from the opcode on
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> variables;  // id -> (pointer type, storage class)

  // The value type a variable points at.
  const std::vector<uint32_t>* pointee(uint32_t variable) const {
    auto v = variables.find(variable);
    if (v == variables.end()) return nullptr;
    auto p = types.find(v->second.first);
    if (p == types.end() || (p->second[0] & 0xFFFF) != op::TypePointer) return nullptr;
    // Word 3 of a pointer type is the type it points to; word 2 is its storage class.
    auto t = types.find(p->second[3]);
    return t == types.end() ? nullptr : &t->second;
  }

  // An OpTypeVector of `n` 32-bit floats.
  bool is_float_vector(const std::vector<uint32_t>* type, uint32_t n) const {
    // Word 3 of a vector type is its component count and word 2 its component type. Accepting null
    // here lets callers pass the result of pointee() straight in.
    if (!type || ((*type)[0] & 0xFFFF) != op::TypeVector || (*type)[3] != n) return false;
    auto c = types.find((*type)[2]);
    // The width must be 32, so half and double vectors fail, as do integer vectors, whose
    // component is not a float type at all.
    return c != types.end() && (c->second[0] & 0xFFFF) == op::TypeFloat && c->second[2] == 32;
  }
};

// Reads operands at fixed positions and mostly without checking an instruction's length. Words
// from outside must therefore have passed spvBinaryParse first, as check_material_shader()
// arranges.
Module read_module(std::span<const uint32_t> words) {
  Module m;
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
    if (count == 0 || i + count > words.size()) break;
    std::span<const uint32_t> inst = words.subspan(i, count);
    switch (opcode) {
      case op::Capability:
        if (count > 1) m.capabilities.push_back(inst[1]);
        break;
      case op::EntryPoint: {
        Module::EntryPoint e;
        e.model = inst[1];
        e.function = inst[2];
        const char* name = reinterpret_cast<const char*>(&inst[3]);
        size_t max_bytes = (count - 3) * 4;
        e.name.assign(name, strnlen(name, max_bytes));
        // Same rule as in append_string(): the terminating NUL is part of the name, so 7
        // characters take 2 words and the interface starts after them.
        size_t name_words = e.name.size() / 4 + 1;
        e.interface.assign(inst.begin() + 3 + name_words, inst.end());
        m.entries.push_back(std::move(e));
        break;
      }
      case op::Decorate: {
        // One id may carry several decorations, each in its own instruction, so they are merged
        // into one record.
        auto& d = m.decorations[inst[1]];
        if (inst[2] == decoration_location && count > 3) d.location = inst[3];
        if (inst[2] == decoration_builtin) d.builtin = true;
        if (inst[2] == decoration_binding || inst[2] == decoration_set) d.resource = true;
        break;
      }
      // Stored as id -> (pointer type, storage class); the instruction itself has the type in word
      // 1 and the id in word 2.
      case op::Variable: m.variables[inst[2]] = {inst[1], inst[3]}; break;
      default:
        // Keeps whole type instructions so that pointee() and is_float_vector() can use the
        // operand positions of the SPIR-V standard.
        if (opcode >= 19 && opcode <= 39 && count > 1)  // OpTypeVoid .. OpTypeForwardPointer
          m.types[inst[1]] = std::vector<uint32_t>(inst.begin(), inst.end());
        break;
    }
    i += count;
  }
  return m;
}

}  // namespace

// Decides whether a supplied shader may be used as a material's fragment stage. The checks go from
// cheap to costly: size, binary structure, interface, workload, capabilities, and finally full
// validation. The first one that fails decides the message.
Result<std::vector<uint32_t>> check_material_shader(std::span<const uint8_t> bytes) {
  if (bytes.size() > material_shader_size_limit) return fail("material shader exceeds the size limit");
  if (bytes.size() % 4 != 0) return fail("invalid SPIR-V: size {} is not a multiple of 4 bytes", bytes.size());
  std::vector<uint32_t> words(bytes.size() / 4);
  // Copying gives properly aligned words, which the incoming byte span does not promise.
  std::memcpy(words.data(), bytes.data(), bytes.size());

  spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_3);
  spv_diagnostic diagnostic = nullptr;
  // No callbacks are passed, so this only checks that the binary is well formed. read_module()
  // relies on that when it reads operands.
  spv_result_t parsed =
      spvBinaryParse(context, nullptr, words.data(), words.size(), nullptr, nullptr, &diagnostic);
  // The text is copied out before the diagnostic that owns it is destroyed. Both objects are
  // released before the result is examined, so the error path frees them too.
  std::string parse_error = diagnostic && diagnostic->error ? diagnostic->error : "malformed module";
  spvDiagnosticDestroy(diagnostic);
  spvContextDestroy(context);
  if (parsed != SPV_SUCCESS) return fail("invalid SPIR-V: {}", parse_error);

  Module m = read_module(words);
  const Module::EntryPoint* entry = nullptr;
  for (const auto& e : m.entries)
    if (e.name == "fs_main" && e.model == model_fragment) entry = &e;
  if (!entry) return fail("material shader needs a fragment entry point named fs_main");

  std::vector<uint32_t> outputs;
  // Only variables in the interface of fs_main are judged, so those of other entry points in the
  // module do not matter here.
  for (uint32_t id : entry->interface) {
    auto v = m.variables.find(id);
    if (v == m.variables.end()) continue;
    const Decorations& d = m.decorations[id];
    if (v->second.second == storage_input) {
      // A missing location also differs from 2, so an undecorated input is refused. A vec2 at
      // location 2 passes; a vec3 there, a vec2 at location 1, or a built-in such as gl_FragCoord
      // does not. Having no inputs at all is fine.
      if (d.builtin || d.location != 2u || !m.is_float_vector(m.pointee(id), 2))
        return fail("material shader inputs must be mesh UV at location 2 (vec2)");
    } else if (v->second.second == storage_output) {
      outputs.push_back(id);
    }
  }
  // Looks at the whole module, so a resource that fs_main never uses is refused as well.
  for (const auto& [id, d] : m.decorations)
    if (d.resource) return fail("material resources are not supported");
  if (outputs.empty()) return fail("material shader needs a color output");
  const Decorations& out = m.decorations[outputs[0]];
  // Exactly one output is allowed. A second colour, a built-in such as gl_FragDepth, or a vec3 at
  // location 0 ends up here. The check above ensures that outputs[0] exists.
  if (outputs.size() != 1 || out.builtin || out.location != 0u || !m.is_float_vector(m.pointee(outputs[0]), 4))
    return fail("material shader needs a vec4 color at location 0");

  // Before validation: the validator's own time grows faster than the module with deep nesting.
  if (auto work = check_shader_work(words, entry->function); !work)
    return std::unexpected(work.error().context("too large for the driver"));
  // The validator accepts any capability Vulkan 1.3 permits, whether or not the device has it
  // enabled, so this stricter list is applied separately. The first one not listed is reported by
  // name.
  for (uint32_t capability : m.capabilities)
    if (std::ranges::find(material_capabilities, capability) == std::end(material_capabilities))
      return fail("invalid material shader: capability {} is not available", capability_name(capability));
  // Push constants carry no binding or set decoration, so the resource check above does not catch
  // them.
  for (const auto& [id, v] : m.variables)
    if (v.second == storage_push_constant) return fail("invalid material shader: push constants are not available");
  std::string messages;
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_3);
  tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* text) {
    if (!messages.empty()) messages += "; ";
    messages += text;
  });
  if (!tools.Validate(words)) return fail("invalid material shader: {}", collect(messages));
  return without_unrolling(words);
}

// ---- pipelines ----

Result<VkPipeline> create_graphics_pipeline(VkDevice device, const PipelineDesc& desc, VkShaderModule fragment_module,
                                            const VertexLayout* instance_layout) {
  // Both stages are described up front, and stageCount further down decides whether the fragment
  // one is used. The arrays and structures in this function are referred to by pointer, so they
  // have to live until vkCreateGraphicsPipelines returns.
  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = desc.vertex_module;
  stages[0].pName = desc.vertex_entry;
  stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = fragment_module;
  stages[1].pName = desc.fragment_entry;
  // Constant ids follow the list's order and each value takes 4 bytes. Three constants get ids 0,
  // 1, 2 at offsets 0, 4, 8, with 12 bytes of data in total.
  std::vector<VkSpecializationMapEntry> constants;
  for (uint32_t i = 0; i < desc.fragment_constants.size(); ++i)
    constants.push_back({i, i * uint32_t{sizeof(uint32_t)}, sizeof(uint32_t)});
  VkSpecializationInfo specialization{static_cast<uint32_t>(constants.size()), constants.data(),
                                      desc.fragment_constants.size() * sizeof(uint32_t),
                                      desc.fragment_constants.data()};
  if (!constants.empty()) stages[1].pSpecializationInfo = &specialization;

  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  auto add_layout = [&](const VertexLayout& layout, uint32_t binding, VkVertexInputRate rate) {
    bindings.push_back({binding, layout.stride, rate});
    for (const auto& a : layout.attributes) attributes.push_back({a.location, binding, a.format, a.offset});
  };
  // Binding 0 advances per vertex and binding 1 per instance, whichever of the two layouts is
  // present. Draw code has to bind its buffers to these numbers.
  if (desc.vertex_layout) add_layout(*desc.vertex_layout, 0, VK_VERTEX_INPUT_RATE_VERTEX);
  // Both layouts feed the same vertex shader, so their attribute locations must not overlap.
  if (instance_layout) add_layout(*instance_layout, 1, VK_VERTEX_INPUT_RATE_INSTANCE);
  VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vertex_input.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
  vertex_input.pVertexBindingDescriptions = bindings.data();
  vertex_input.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
  vertex_input.pVertexAttributeDescriptions = attributes.data();

  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = desc.topology;

  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // Only the counts are fixed here. The rectangles are dynamic state and must be set in the
  // command buffer before drawing.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_FRONT_FACE};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  // Front face is last in the array, so a count of 2 simply leaves it out. With a count of 3 the
  // frontFace value below is ignored and has to be set while recording.
  dynamic.dynamicStateCount = desc.dynamic_front_face ? 3 : 2;
  dynamic.pDynamicStates = dynamic_states;

  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  // Clamping, and any polygon mode other than fill, are optional features. create_gfx() enables
  // them only where supported and records that in depth_clamp and fill_mode_non_solid.
  raster.depthClampEnable = desc.depth_clamp ? VK_TRUE : VK_FALSE;
  raster.polygonMode = desc.polygon_mode;
  raster.cullMode = desc.cull_mode;
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1.0f;

  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  // The cast works because Vulkan's sample flags equal their counts: 4 is VK_SAMPLE_COUNT_4_BIT.
  // The value has to match the attachments being rendered to.
  multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(desc.samples);

  VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  depth.depthTestEnable = desc.depth_test;
  depth.depthWriteEnable = desc.depth_write;
  depth.depthCompareOp = desc.depth_compare;
  if (desc.stencil) {
    depth.stencilTestEnable = VK_TRUE;
    auto state = [](const StencilFace& f) {
      // The reference value is 0 and all 8 bits are compared, so a "not equal" test passes where
      // the stored stencil value is non-zero.
      return VkStencilOpState{f.fail, f.pass, f.depth_fail, f.compare, 0xFF, f.write_mask, 0};
    };
    depth.front = state(desc.stencil->front);
    depth.back = state(desc.stencil->back);
  }

  VkPipelineColorBlendAttachmentState attachment{};
  attachment.colorWriteMask = desc.color_write_mask;
  attachment.colorBlendOp = VK_BLEND_OP_ADD;
  attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  switch (desc.blend) {
    // blendEnable stays false from the zero initialisation, so the factors have no effect and the
    // shader's colour is written as it is.
    case BlendMode::Opaque:
      attachment.srcColorBlendFactor = attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
      attachment.srcAlphaBlendFactor = attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
      break;
    // For colours not yet multiplied by alpha. Source 1.0 at alpha 0.25 over 0.4 gives 0.25 * 1.0
    // + 0.75 * 0.4 = 0.55. Alpha uses a source factor of ONE, so coverage adds up properly instead
    // of being multiplied by itself.
    case BlendMode::Alpha:
      attachment.blendEnable = VK_TRUE;
      attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
      attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
      attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
      attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
      break;
    // The colour already contains its alpha, so it is added unscaled. 0.25 at alpha 0.25 over 0.4
    // gives 0.25 + 0.3 = 0.55, the same as the Alpha case.
    case BlendMode::Premultiplied:
      attachment.blendEnable = VK_TRUE;
      attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
      attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
      attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
      attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
      break;
    // Computes destination minus source for colour and alpha alike: 0.8 in the target and 0.3 from
    // the shader leave 0.5.
    case BlendMode::ReverseSubtract:
      attachment.blendEnable = VK_TRUE;
      attachment.srcColorBlendFactor = attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
      attachment.srcAlphaBlendFactor = attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
      attachment.colorBlendOp = attachment.alphaBlendOp = VK_BLEND_OP_REVERSE_SUBTRACT;
      break;
  }
  VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = 1;
  blend.pAttachments = &attachment;

  // Takes the place of a render pass. These formats must match the attachments given when
  // rendering begins, and VK_FORMAT_UNDEFINED states that there is no such attachment.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = 1;
  rendering.pColorAttachmentFormats = &desc.color_format;
  rendering.depthAttachmentFormat = desc.depth_format.value_or(VK_FORMAT_UNDEFINED);
  rendering.stencilAttachmentFormat = desc.stencil_format.value_or(VK_FORMAT_UNDEFINED);

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  info.pNext = &rendering;
  // A null fragment module gives a vertex-only pipeline, for passes that write depth or stencil
  // without shading.
  info.stageCount = fragment_module ? 2 : 1;
  info.pStages = stages;
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = desc.layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  if (VkResult r = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline); r != VK_SUCCESS)
    return fail("creating pipeline: {}", vk_result_name(r));
  // The caller owns the pipeline. The shader modules are no longer needed by it once it has been
  // created.
  return pipeline;
}

}  // namespace zub::graphics
