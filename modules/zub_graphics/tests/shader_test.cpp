/*
 * Feeds small shaders to compile_glsl and check_material_shader and compares what is accepted and
 * how the rest is refused. Helper functions write GLSL or SPIR-V assembly whose size, nesting or
 * loop rounds follow a parameter, and the fragment and assembled helpers turn that text into the
 * bytes the material check takes. The larger tests are tables whose rows pair a shader with the
 * expected refusal, where a null or empty one means accepted. Pairs of rows on either side of a
 * limit hold that limit in place without naming its number. The last test walks the returned words
 * to see how loops are marked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <spirv-tools/libspirv.hpp>

#include "zub/graphics/pipeline.hpp"
#include "zub/graphics/shader_work.hpp"

using namespace zub::graphics;

namespace {

// Words are copied in the byte order of the host, four bytes to a word, so on a little-endian
// machine the SPIR-V magic number 0x07230203 comes out as 3, 2, 0x23, 7.
std::vector<uint8_t> as_bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// A fragment shader whose only entry is `entry`, compiled from GLSL.
std::vector<uint8_t> fragment(const std::string& body, const std::string& entry = "fs_main",
                              const std::string& stage = "fragment") {
  // The entry name appears both in the `//! entry` line and in the guard macro, and the two must
  // agree or the body is skipped by the preprocessor. The body begins on the fourth line, so any
  // #extension directive a row needs sits inside the guard.
  std::string source = "#version 460\n//! entry " + stage + " " + entry + "\n#ifdef ZUB_ENTRY_" + entry + "\n" + body +
                       "\n#endif\n";
  // A failed compile is recorded without ending the test, and an empty vector takes the place of
  // the module so that the remaining rows of a table can still be built.
  auto words = compile_glsl(source, "material");
  EXPECT_TRUE(words) << words.error().chain();
  return words ? as_bytes(*words) : std::vector<uint8_t>{};
}

// SPIR-V written out as assembly text.
std::vector<uint8_t> assembled(const std::string& text) {
  // The assembler turns text into words and does not validate the module, so rules such as the ban
  // on recursion are left for the material check to meet.
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_3);
  std::vector<uint32_t> words;
  EXPECT_TRUE(tools.Assemble(text, &words)) << text;
  return as_bytes(words);
}

// Matches the interface the material check accepts: UV as a vec2 at location 2 and one vec4 colour
// at location 0. Rows built on it are meant to be judged on their cost, not on their inputs or
// outputs.
const std::string material_head = "layout(location = 2) in vec2 uv;\nlayout(location = 0) out vec4 color;\n";

// Functions each calling the one below twice: 2^levels copies once the driver inlines them.
std::string call_tree(int levels) {
  // The text grows by one line a level while the expanded code doubles. Ten levels give 2 + 4 +
  // ... + 1,024 = 2,046 calls below the one in main and 1,024 copies of the sine in f0. The second
  // call takes x * 0.5, so the two calls are not the same expression.
  std::string s = material_head + "float f0(float x) { return sin(x); }\n";
  for (int i = 1; i <= levels; ++i)
    s += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) + "(x) + f" +
         std::to_string(i - 1) + "(x * 0.5); }\n";
  return s + "void main() { color = vec4(f" + std::to_string(levels) + "(uv.x)); }";
}

// The same tree as assembly, so the check is seen on SPIR-V that no GLSL compiler made.
std::string spirv_call_tree(int levels) {
  // Types, constants and f0 are written first. The tree takes the constant %half as its argument
  // in main, so this module declares no UV input.
  std::string s =
      "OpCapability Shader\n%glsl = OpExtInstImport \"GLSL.std.450\"\nOpMemoryModel Logical GLSL450\n"
      "OpEntryPoint Fragment %main \"fs_main\" %color\nOpExecutionMode %main OriginUpperLeft\n"
      "OpDecorate %color Location 0\n%void = OpTypeVoid\n%vfn = OpTypeFunction %void\n%float = OpTypeFloat 32\n"
      "%ffn = OpTypeFunction %float %float\n%v4 = OpTypeVector %float 4\n%out = OpTypePointer Output %v4\n"
      "%color = OpVariable %out Output\n%half = OpConstant %float 0.5\n"
      "%f0 = OpFunction %float None %ffn\n%x0 = OpFunctionParameter %float\n%l0 = OpLabel\n"
      "%s0 = OpExtInst %float %glsl Sin %x0\nOpReturnValue %s0\nOpFunctionEnd\n";
  for (int i = 1; i <= levels; ++i) {
    // Builds an id from a letter and the current level: at level 3, n("f") is %f3 and n("a") is
    // %a3. The ids must differ between levels because an id may be defined once in a module. The
    // callee is written as {7}, the level below, so here both calls go to %f2.
    auto n = [&](const char* name) { return fmt::format("%{}{}", name, i); };
    s += fmt::format(
        "{0} = OpFunction %float None %ffn\n{1} = OpFunctionParameter %float\n{2} = OpLabel\n"
        "{3} = OpFunctionCall %float %f{7} {1}\n{4} = OpFMul %float {1} %half\n"
        "{5} = OpFunctionCall %float %f{7} {4}\n{6} = OpFAdd %float {3} {5}\nOpReturnValue {6}\nOpFunctionEnd\n",
        n("f"), n("x"), n("l"), n("a"), n("h"), n("b"), n("s"), i - 1);
  }
  return s + fmt::format(
                 "%main = OpFunction %void None %vfn\n%lm = OpLabel\n%r = OpFunctionCall %float %f{} %half\n"
                 "%c = OpCompositeConstruct %v4 %r %r %r %r\nOpStore %color %c\nOpReturn\nOpFunctionEnd\n",
                 levels);
}

// Selections nested `depth` deep, as assembly. Each header branches to the next one or
// to its merge block, and the innermost block leaves through the merges, inner first.
// `merges_first` writes each merge block right after its header, before the body it
// closes, which the rule that a block stands before those it dominates allows.
std::string spirv_nesting(int depth, bool merges_first) {
  // One run-time comparison, %up, serves all the headers. For a depth of 3 the blocks run h0, h1,
  // h2, h3 and then out through m2, m1 and m0; where %up is false, h0 jumps straight to m0.
  std::string s =
      "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
      "OpEntryPoint Fragment %main \"fs_main\" %color %uv\nOpExecutionMode %main OriginUpperLeft\n"
      "OpDecorate %color Location 0\nOpDecorate %uv Location 2\n%void = OpTypeVoid\n%vfn = OpTypeFunction %void\n"
      "%bool = OpTypeBool\n%float = OpTypeFloat 32\n%v2 = OpTypeVector %float 2\n%v4 = OpTypeVector %float 4\n"
      "%out = OpTypePointer Output %v4\n%in = OpTypePointer Input %v2\n%color = OpVariable %out Output\n"
      "%uv = OpVariable %in Input\n%half = OpConstant %float 0.5\n"
      "%main = OpFunction %void None %vfn\n%entry = OpLabel\n%t = OpLoad %v2 %uv\n%x = OpCompositeExtract %float %t 0\n"
      "%up = OpFOrdGreaterThan %bool %x %half\nOpBranch %h0\n";
  auto header = [](int i) {
    return fmt::format("%h{0} = OpLabel\nOpSelectionMerge %m{0} None\nOpBranchConditional %up %h{1} %m{0}\n", i, i + 1);
  };
  auto merge = [&](int i) {
    // Only the outermost merge block ends the function, and it writes the colour first. The others
    // pass control one level outwards, so %m2 branches to %m1.
    return i == 0 ? std::string("%m0 = OpLabel\n%c = OpCompositeConstruct %v4 %x %x %x %x\nOpStore %color %c\nOpReturn\n")
                  : fmt::format("%m{} = OpLabel\nOpBranch %m{}\n", i, i - 1);
  };
  // The innermost block has no selection of its own and returns to the merge block of the last
  // header. The depth must be at least 1, since 0 would name a block %m-1 that does not exist.
  const std::string inner = fmt::format("%h{} = OpLabel\nOpBranch %m{}\n", depth, depth - 1);
  // For a depth of 2 this writes h0, m0, h1, m1, h2, where the other order is h0, h1, h2, m1, m0.
  // The control flow is the same in both, so a depth counted by headers still open in text order
  // would come out as 1 here instead of 2.
  if (merges_first) {
    for (int i = 0; i < depth; ++i) s += header(i) + merge(i);
    s += inner;
  } else {
    for (int i = 0; i < depth; ++i) s += header(i);
    s += inner;
    // Runs from depth - 1 down to 0, as the test comes before the decrement takes effect in the
    // body.
    for (int i = depth; i-- > 0;) s += merge(i);
  }
  return s + "OpFunctionEnd\n";
}

// `count` array constructors of `n` numbers each, indexed at run time.
std::string constructed_arrays(int n, int count = 1) {
  // Numbers continue from one array to the next, so with n = 256 the second array starts at 256.5
  // and no two constructors are alike. The braces give each array its own scope for the name `a`,
  // and the index depends on uv.x, which keeps the compiler from picking one element in advance.
  std::string s = material_head + "void main() { color = vec4(0.0);\n";
  for (int a = 0; a < count; ++a) {
    s += "{ float a[] = float[](";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(a * n + i) + ".5";
    s += "); color += vec4(a[int(uv.x * " + std::to_string(n) + ".0)]); }\n";
  }
  return s + "}";
}

}  // namespace

TEST(CompileGlsl, SyntaxErrorNamesTheLabelFileAndLine) {
  const char* source = "#version 460\n//! entry fragment fs_main\n#ifdef ZUB_ENTRY_fs_main\n"
                       "layout(location = 0) out vec4 color;\nvoid main() {\n  color = vec4(1.0) +;\n}\n#endif\n";
  auto words = compile_glsl(source, "broken");
  ASSERT_FALSE(words);
  const std::string text = words.error().chain();
  EXPECT_EQ(text.rfind("shader broken: ", 0), 0u) << text;
  EXPECT_NE(text.find("glsl:6:"), std::string::npos) << text;
}

TEST(CompileGlsl, EntryPointsAreLinkedIntoOneModule) {
  const char* source = R"(#version 460
//! entry vertex vs_a
//! entry fragment fs_b
layout(set = 0, binding = 0) uniform Frame { mat4 view_proj; } frame;
#ifdef ZUB_ENTRY_vs_a
layout(location = 0) in vec3 pos;
void main() { gl_Position = frame.view_proj * vec4(pos, 1.0); }
#endif
#ifdef ZUB_ENTRY_fs_b
layout(location = 0) out vec4 color;
void main() { color = frame.view_proj[0]; }
#endif
)";
  auto words = compile_glsl(source, "pair");
  ASSERT_TRUE(words) << words.error().chain();
  // SPIR-V stores entry names as plain characters packed into words, so a search over the raw
  // bytes finds both. One module must hold the two stages, although each main is compiled under a
  // different guard.
  std::string text(reinterpret_cast<const char*>(words->data()), words->size() * 4);
  EXPECT_NE(text.find("vs_a"), std::string::npos);
  EXPECT_NE(text.find("fs_b"), std::string::npos);
}

TEST(CompileGlsl, RayQueriesNeedTheirDirective) {
  // The body closes the guard itself, which lets the directive be put between head and guard while
  // the rest of the text stays the same. The two compiles thus differ in the #extension line
  // alone.
  const std::string body = R"(
layout(set = 0, binding = 2) uniform accelerationStructureEXT scene_tlas;
layout(location = 0) out vec4 color;
void main() {
  rayQueryEXT q;
  rayQueryInitializeEXT(q, scene_tlas, 0u, 0xFFu, vec3(0.0), 0.01, vec3(0.0, 1.0, 0.0), 10.0);
  while (rayQueryProceedEXT(q)) {}
  color = vec4(rayQueryGetIntersectionTypeEXT(q, true) == gl_RayQueryCommittedIntersectionNoneEXT ? 1.0 : 0.0);
}
#endif
)";
  const std::string head = "#version 460\n//! entry fragment fs_ray\n";
  const std::string guard = "#ifdef ZUB_ENTRY_fs_ray\n";
  EXPECT_FALSE(compile_glsl(head + guard + body, "ray"));
  auto words = compile_glsl(head + "#extension GL_EXT_ray_query : require\n" + guard + body, "ray");
  EXPECT_TRUE(words) << words.error().chain();
}

// Covers the interface and the capabilities of a material. The whole message is compared here, not
// just its start, so changing a wording means changing the row too. The vertex row is named
// fs_main on purpose, to show that the stage counts as well as the name. The derivatives row uses
// dFdxFine, which needs the DerivativeControl capability, so that one has to stay accepted while
// those of the rows after it are refused.
TEST(MaterialShader, Checks) {
  const std::string color_out = "layout(location = 0) out vec4 color;\n";
  const std::string uv_in = "layout(location = 2) in vec2 uv;\n";
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;  // nullptr: accepted
  };
  const std::vector<Row> rows = {
      {"uv in, colour out", fragment(uv_in + color_out + "void main() { color = vec4(uv, 0.0, 1.0); }"), nullptr},
      {"no inputs", fragment(color_out + "void main() { color = vec4(1.0); }"), nullptr},
      {"built-in input", fragment(color_out + "void main() { color = gl_FragCoord; }"),
       "material shader inputs must be mesh UV at location 2 (vec2)"},
      {"other location",
       fragment("layout(location = 1) in vec2 uv;\n" + color_out + "void main() { color = vec4(uv, 0.0, 1.0); }"),
       "material shader inputs must be mesh UV at location 2 (vec2)"},
      {"other type",
       fragment("layout(location = 2) in vec3 uv;\n" + color_out + "void main() { color = vec4(uv, 1.0); }"),
       "material shader inputs must be mesh UV at location 2 (vec2)"},
      {"texture",
       fragment("layout(set = 0, binding = 0) uniform sampler2D tex;\n" + uv_in + color_out +
                "void main() { color = texture(tex, uv); }"),
       "material resources are not supported"},
      {"no output", fragment(uv_in + "void main() { if (uv.x > 0.5) discard; }"),
       "material shader needs a color output"},
      {"output at location 1",
       fragment("layout(location = 1) out vec4 color;\nvoid main() { color = vec4(1.0); }"),
       "material shader needs a vec4 color at location 0"},
      {"vec3 output", fragment("layout(location = 0) out vec3 color;\nvoid main() { color = vec3(1.0); }"),
       "material shader needs a vec4 color at location 0"},
      {"two outputs",
       fragment(color_out + "layout(location = 1) out vec4 glow;\nvoid main() { color = vec4(1.0); glow = color; }"),
       "material shader needs a vec4 color at location 0"},
      {"depth output", fragment(color_out + "void main() { color = vec4(1.0); gl_FragDepth = 0.5; }"),
       "material shader needs a vec4 color at location 0"},
      {"wrong name", fragment(color_out + "void main() { color = vec4(1.0); }", "main"),
       "material shader needs a fragment entry point named fs_main"},
      {"vertex stage", fragment("void main() { gl_Position = vec4(0.0); }", "fs_main", "vertex"),
       "material shader needs a fragment entry point named fs_main"},
      {"push constants",
       fragment("layout(push_constant) uniform P { vec4 tint; } p;\n" + color_out + "void main() { color = p.tint; }"),
       "invalid material shader: push constants are not available"},
      {"derivatives", fragment(uv_in + color_out + "void main() { color = vec4(dFdxFine(uv), fwidth(uv)); }"), nullptr},
      // Optional device features: none is granted to a material.
      {"doubles", fragment(uv_in + color_out + "void main() { double d = double(uv.x); color = vec4(float(d * d)); }"),
       "invalid material shader: capability Float64 is not available"},
      {"64-bit integers",
       fragment("#extension GL_ARB_gpu_shader_int64 : require\n" + uv_in + color_out +
                "void main() { int64_t i = int64_t(uv.x * 8.0); color = vec4(float(i * i)); }"),
       "invalid material shader: capability Int64 is not available"},
      {"demotion",
       fragment("#extension GL_EXT_demote_to_helper_invocation : require\n" + uv_in + color_out +
                "void main() { if (uv.x > 0.5) demote; color = vec4(1.0); }"),
       "invalid material shader: capability DemoteToHelperInvocation is not available"},
      {"16-bit floats",
       fragment("#extension GL_EXT_shader_explicit_arithmetic_types : require\n" + uv_in + color_out +
                "void main() { float16_t h = float16_t(uv.x); color = vec4(float(h * h)); }"),
       "invalid material shader: capability Float16 is not available"},
      {"subgroups",
       fragment("#extension GL_KHR_shader_subgroup_basic : require\n" + uv_in + color_out +
                "void main() { color = vec4(subgroupElect() ? uv.x : 0.0); }"),
       "invalid material shader: capability GroupNonUniform is not available"},
  };
  for (const auto& row : rows) {
    auto checked = check_material_shader(row.bytes);
    if (!row.error) {
      EXPECT_TRUE(checked) << row.what << ": " << checked.error().chain();
      if (checked) {
        // The check takes bytes and returns words, hence the factor of 4. An accepted module must
        // come back with the length it had.
        EXPECT_EQ(checked->size() * 4, row.bytes.size()) << row.what;
      }
    } else {
      // Ends the test when a row is wrongly accepted, because the next line reads the error, which
      // exists only after a refusal.
      ASSERT_FALSE(checked) << row.what;
      EXPECT_EQ(checked.error().chain(), row.error) << row.what;
    }
  }
}

TEST(MaterialShader, SizeLimitComesBeforeParsing) {
  // The limit itself is still allowed: at exactly that size the zeros reach the parser and fail
  // there for want of a magic number. One byte more gives the size message instead, which shows
  // that the size is looked at first.
  std::vector<uint8_t> at_limit(material_shader_size_limit, 0);
  auto parsed = check_material_shader(at_limit);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().chain().rfind("invalid SPIR-V: ", 0), 0u) << parsed.error().chain();

  std::vector<uint8_t> over(material_shader_size_limit + 1, 0);
  auto refused = check_material_shader(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "material shader exceeds the size limit");

  // Four bytes of a correct little-endian magic number and one left over, so the length is not a
  // whole number of words.
  const std::vector<uint8_t> odd = {3, 2, 0x23, 7, 1};
  EXPECT_EQ(check_material_shader(odd).error().chain().rfind("invalid SPIR-V: ", 0), 0u);
}

// What the driver would expand (calls inlined, values element by element) is counted
// over the module, GLSL or SPIR-V alike, and refused past its limit.
TEST(MaterialShader, WorkForTheDriverIsBounded) {
  const std::string inlined = "too large for the driver: its code with every call inlined is ";
  const std::string value = "too large for the driver: it holds a value of ";
  const std::string nested = "too large for the driver: its branches and loops nest ";
  // Opens one brace a level and closes them all at the end. With a depth of 2 the result is two
  // ifs, the second inside the first, with `inside` in the middle. Both the condition and the
  // additions use s, which comes from uv.x, so the branches cannot be settled at compile time.
  auto ifs = [&](int depth, const std::string& inside = "s += 0.01;") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "if (s > 0.1) { s += 0.01;\n";
    return s + inside + std::string(depth, '}');
  };
  auto nesting = [&](int depth) { return material_head + "void main() { float s = uv.x;\n" + ifs(depth) + "\ncolor = vec4(s); }"; };
  // Twenty deep in a function, called from inside five loops forty branches deep.
  const std::string nested_calls =
      material_head + "float g(float s) {\n" + ifs(20) + "\nreturn s; }\n" + "void main() { float s = uv.x;\n" +
      ifs(40, "for (int i = 0; i < 2; i++) for (int j = 0; j < 2; j++) for (int k = 0; k < 2; k++)"
              " for (int l = 0; l < 2; l++) for (int m = 0; m < 2; m++) s = g(s);") +
      "\ncolor = vec4(s); }";
  // The selector is read at run time and every case adds a constant of its own, so the cases stay
  // distinct. A large switch is expected to be refused for the amount of code, not for nesting, as
  // its cases lie side by side.
  auto switch_of = [&](int cases) {
    std::string s = material_head + "void main() { float s = uv.x; switch (int(s * 9000.0)) {\n";
    for (int i = 0; i < cases; ++i) s += "case " + std::to_string(i) + ": s += " + std::to_string(i) + ".5; break;\n";
    return s + "}\ncolor = vec4(s); }";
  };
  // Each block holds 64 vec4 values, that is 256 numbers, the size a single array is accepted with
  // in the table below. Three hundred of them make 76,800 numbers, so it is the sum that has to be
  // refused.
  std::string many_arrays = material_head + "void main() { color = vec4(0.0);\n";
  for (int i = 0; i < 300; ++i)
    many_arrays += "{ vec4 a[64]; a[int(uv.x * 63.0)] = vec4(uv, 0.0, 1.0); color += a[int(uv.y * 63.0)]; }\n";
  many_arrays += "}";
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string error;  // the start of the refusal; empty: accepted
  };
  // Values are counted in single numbers through all their layers: 16 x 32 is 512, 20 matrices of
  // 16 are 320, and two members of 40 vec4 are 2 x 160 = 320. Four arrays of 256 are refused while
  // sixteen of 64 pass, though both hold 1,024 numbers, so the cost must grow faster than the
  // length of an array. Recursion is written as assembly because GLSL forbids it. For a
  // specialisation constant the default value is the one that counts.
  const std::vector<Row> rows = {
      {"call tree of 10 levels", fragment(call_tree(10)), ""},
      {"call tree of 16 levels", fragment(call_tree(16)), inlined},
      {"call tree of 30 levels", fragment(call_tree(30)), inlined},
      {"SPIR-V call tree of 10 levels", assembled(spirv_call_tree(10)), ""},
      {"SPIR-V call tree of 20 levels", assembled(spirv_call_tree(20)), inlined},
      {"SPIR-V function calling itself",
       assembled("OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpEntryPoint Fragment %main \"fs_main\" %color\n"
                 "OpExecutionMode %main OriginUpperLeft\nOpDecorate %color Location 0\n%void = OpTypeVoid\n"
                 "%vfn = OpTypeFunction %void\n%float = OpTypeFloat 32\n%v4 = OpTypeVector %float 4\n"
                 "%out = OpTypePointer Output %v4\n%color = OpVariable %out Output\n"
                 "%main = OpFunction %void None %vfn\n%lm = OpLabel\n%c = OpFunctionCall %void %again\nOpReturn\n"
                 "OpFunctionEnd\n%again = OpFunction %void None %vfn\n%la = OpLabel\n"
                 "%d = OpFunctionCall %void %again\nOpReturn\nOpFunctionEnd\n"),
       "too large for the driver: its functions call themselves"},
      {"array of 256 numbers", fragment(constructed_arrays(256)), ""},
      {"two arrays of 256 numbers", fragment(constructed_arrays(256, 2)), ""},
      {"four arrays of 256 numbers", fragment(constructed_arrays(256, 4)), inlined},
      {"sixteen arrays of 64 numbers", fragment(constructed_arrays(64, 16)), ""},
      {"array constructor of 16,000 numbers", fragment(constructed_arrays(16000)), value + "16000 numbers"},
      {"local array", fragment(material_head + "void main() { float a[100000]; a[int(uv.x)] = 1.0; color = vec4(a[1]); }"),
       value + "100000 numbers"},
      {"array of arrays", fragment(material_head + "void main() { float a[16][32]; a[int(uv.x)][1] = 1.0; color = vec4(a[1][1]); }"),
       value + "512 numbers"},
      {"array of matrices", fragment(material_head + "void main() { mat4 m[20]; m[int(uv.x)] = mat4(1.0); color = m[1][2]; }"),
       value + "320 numbers"},
      {"structure of arrays",
       fragment(material_head + "struct S { vec4 a[40]; vec4 b[40]; };\n"
                                "void main() { S s; s.a[int(uv.x)] = vec4(1.0); s.b[1] = s.a[2]; color = s.b[1]; }"),
       value + "320 numbers"},
      {"module array", fragment(material_head + "float table[4096];\nvoid main() { table[int(uv.x)] = 1.0; color = vec4(table[3]); }"),
       value + "4096 numbers"},
      {"many small arrays", fragment(many_arrays), inlined},
      {"branches 60 deep", fragment(nesting(60)), ""},
      {"switch of 2,000 cases", fragment(switch_of(2000)), ""},
      {"switch of 4,000 cases", fragment(switch_of(4000)), inlined},
      {"branches 100 deep", fragment(nesting(100)), nested + "100 deep"},
      {"branches nested across a call", fragment(nested_calls), nested + "65 deep"},
      {"SPIR-V branches 60 deep", assembled(spirv_nesting(60, false)), ""},
      {"SPIR-V branches 60 deep, merge blocks first", assembled(spirv_nesting(60, true)), ""},
      {"SPIR-V branches 100 deep", assembled(spirv_nesting(100, false)), nested + "100 deep"},
      {"SPIR-V branches 100 deep, merge blocks first", assembled(spirv_nesting(100, true)), nested + "100 deep"},
      {"SPIR-V branches 1,000 deep, merge blocks first", assembled(spirv_nesting(1000, true)), nested + "1000 deep"},
      {"array sized by a specialisation constant",
       fragment(material_head + "layout(constant_id = 0) const int n = 100000;\n"
                                "void main() { float a[n]; a[int(uv.x)] = 1.0; color = vec4(a[1]); }"),
       value + "100000 numbers"},
  };
  for (const auto& row : rows) {
    auto checked = check_material_shader(row.bytes);
    if (row.error.empty()) {
      EXPECT_TRUE(checked) << row.what << ": " << checked.error().chain();
    } else {
      EXPECT_FALSE(checked) << row.what;
      if (!checked) {
        // Only the start is compared, since for the inlined code the message goes on with a
        // measured amount that the table leaves open.
        EXPECT_EQ(checked.error().chain().rfind(row.error, 0), 0u) << row.what << ": " << checked.error().chain();
      }
    }
  }
}

// A loop with a phi counter, as assembly (the form optimisers write): `start`, then
// `step` added each round while `counter < bound` (signed), around `sines` sines. With
// `doubling` the counter is doubled instead, which no plain count follows.
std::string spirv_loop(int start, int bound, int step, int sines, bool doubling = false) {
  // %body is both the loop's body and its continue target, so one block carries the work, the step
  // and the jump back. The phi for %x takes %half on entry and the last sine afterwards, which
  // chains the rounds together. A start of -30, a bound of 30 and a step of 3 give 20 rounds, or
  // 2,000 sines when there are a hundred in the body.
  std::string s = fmt::format(
      "OpCapability Shader\n%glsl = OpExtInstImport \"GLSL.std.450\"\nOpMemoryModel Logical GLSL450\n"
      "OpEntryPoint Fragment %main \"fs_main\" %color\nOpExecutionMode %main OriginUpperLeft\n"
      "OpDecorate %color Location 0\n%void = OpTypeVoid\n%vfn = OpTypeFunction %void\n%bool = OpTypeBool\n"
      "%int = OpTypeInt 32 1\n%float = OpTypeFloat 32\n%v4 = OpTypeVector %float 4\n%out = OpTypePointer Output %v4\n"
      "%color = OpVariable %out Output\n%half = OpConstant %float 0.5\n%start = OpConstant %int {}\n"
      "%bound = OpConstant %int {}\n%step = OpConstant %int {}\n"
      "%main = OpFunction %void None %vfn\n%entry = OpLabel\nOpBranch %head\n"
      "%head = OpLabel\n%i = OpPhi %int %start %entry %next %body\n%x = OpPhi %float %half %entry %s{} %body\n"
      "%go = OpSLessThan %bool %i %bound\nOpLoopMerge %done %body None\nOpBranchConditional %go %body %done\n"
      "%body = OpLabel\n%s0 = OpCopyObject %float %x\n",
      start, bound, step, sines);
  // Each sine reads the result before it, starting from the copy %s0. With no sines the phi would
  // refer to %s0 itself, so the module would still hold together.
  for (int k = 1; k <= sines; ++k) s += fmt::format("%s{} = OpExtInst %float %glsl Sin %s{}\n", k, k - 1);
  // The multiplication uses %step, so the counter is doubled only when the step is 2. From 1 with
  // a bound of 1,000 that is ten rounds, yet the table expects a refusal because the increment is
  // not an addition.
  s += doubling ? "%next = OpIMul %int %i %step\n" : "%next = OpIAdd %int %i %step\n";
  return s + "OpBranch %head\n%done = OpLabel\n%c = OpCompositeConstruct %v4 %x %x %x %x\nOpStore %color %c\n"
             "OpReturn\nOpFunctionEnd\n";
}

// A loop of ten rounds over a variable counter, as assembly, around a hundred sines; with
// `bump` the body also hands the counter's pointer to a function that steps it back.
std::string spirv_variable_loop(bool bump) {
  // Here the counter lives in memory and is loaded and stored each round, unlike the phi of the
  // loop above. The function %bump is part of the module in both forms and differs only in whether
  // it is called. When it is, it takes one off in the body and %cont adds one again, so the
  // counter stands at 0 at each test.
  std::string s =
      "OpCapability Shader\n%glsl = OpExtInstImport \"GLSL.std.450\"\nOpMemoryModel Logical GLSL450\n"
      "OpEntryPoint Fragment %main \"fs_main\" %color\nOpExecutionMode %main OriginUpperLeft\n"
      "OpDecorate %color Location 0\n%void = OpTypeVoid\n%vfn = OpTypeFunction %void\n%bool = OpTypeBool\n"
      "%int = OpTypeInt 32 1\n%float = OpTypeFloat 32\n%v4 = OpTypeVector %float 4\n%out = OpTypePointer Output %v4\n"
      "%pint = OpTypePointer Function %int\n%pfn = OpTypeFunction %void %pint\n%color = OpVariable %out Output\n"
      "%half = OpConstant %float 0.5\n%zero = OpConstant %int 0\n%one = OpConstant %int 1\n%ten = OpConstant %int 10\n"
      "%bump = OpFunction %void None %pfn\n%p = OpFunctionParameter %pint\n%lb = OpLabel\n%v = OpLoad %int %p\n"
      "%w = OpISub %int %v %one\nOpStore %p %w\nOpReturn\nOpFunctionEnd\n"
      "%main = OpFunction %void None %vfn\n%entry = OpLabel\n%i = OpVariable %pint Function\nOpStore %i %zero\n"
      "OpBranch %head\n%head = OpLabel\n%x = OpPhi %float %half %entry %s100 %cont\nOpLoopMerge %done %cont None\n"
      "OpBranch %test\n%test = OpLabel\n%li = OpLoad %int %i\n%go = OpSLessThan %bool %li %ten\n"
      "OpBranchConditional %go %body %done\n%body = OpLabel\n%s0 = OpCopyObject %float %x\n";
  // The count of 100 is tied to %s100 in the phi written above; changing one without the other
  // leaves the phi naming an id that is not the last sine.
  for (int k = 1; k <= 100; ++k) s += fmt::format("%s{} = OpExtInst %float %glsl Sin %s{}\n", k, k - 1);
  if (bump) s += "%back = OpFunctionCall %void %bump %i\n";
  return s + "OpBranch %cont\n%cont = OpLabel\n%lc = OpLoad %int %i\n%next = OpIAdd %int %lc %one\nOpStore %i %next\n"
             "OpBranch %head\n%done = OpLabel\n%c = OpCompositeConstruct %v4 %x %x %x %x\nOpStore %color %c\n"
             "OpReturn\nOpFunctionEnd\n";
}

// What one pixel runs is counted loop round by loop round: a counter's rounds where
// they are plain from its start, step and bound, the device's cap where they are read
// at run time or the counter may be changed some other way; loops in loops multiply,
// and a loop around calls counts the calls' work each round.
TEST(MaterialShader, WorkPerPixelCountsEveryLoopRound) {
  // Separates a refusal for work per pixel from one for code size. The loops here are short as
  // text, so their rounds have to be what tips them over.
  const std::string per_pixel = "too large for the driver: its work per pixel with every loop round counted is ";
  const std::string sines = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "s += sin(s); ";
    return s;
  }();
  // `loop` (a loop statement's head) around a hundred sines, after `before`.
  auto around = [&](const std::string& loop, const std::string& before = "", const std::string& functions = "") {
    // `before` lands in main ahead of the loop, where a row can declare the counter itself, and
    // `functions` lands outside main for rows that call something from the loop head.
    return fragment(material_head + functions + "void main() { float s = uv.x; " + before + loop + " { " + sines +
                    "} color = vec4(s); }");
  };
  auto nested = [&](int depth, int rounds) {
    std::string s = "s += sin(s);";
    // Wraps from the inside out, so i0 is the innermost counter and each loop has a name of its
    // own. Three loops of 20 rounds run the sine 8,000 times, and twelve of 4 rounds run it
    // 16,777,216 times from a text of similar size.
    for (int i = 0; i < depth; ++i) s = fmt::format("for (int i{0} = 0; i{0} < {1}; i{0}++) {{ {2} }}", i, rounds, s);
    return fragment(material_head + "void main() { float s = uv.x;\n" + s + "\ncolor = vec4(s); }");
  };
  // A call tree of 64 sines, called from a loop of `rounds`.
  auto tree_in_loop = [&](int rounds) {
    std::string tree = call_tree(6);
    const std::string call = "color = vec4(f6(uv.x));";
    // Replaces the statement that call_tree wrote into main, so the searched text must match it
    // exactly, including the 6 in f6. With 64 sines in the tree, 20 rounds come to 1,280 and
    // 10,000 rounds to 640,000.
    tree.replace(tree.find(call), call.size(),
                 fmt::format("float s = uv.x; for (int i = 0; i < {}; i++) s += f6(s); color = vec4(s);", rounds));
    return fragment(tree);
  };
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string error;  // the start of the refusal; empty: accepted
  };
  // Accepted rows have rounds that follow from start, step and bound: 50 down to 40 by 2 is five
  // rounds, and 3u up to and with 12u by 3u is four. Refused ones include counters that miss their
  // end: from 0 by 2 the value goes from 8 to 10 and is not equal to 9, and two steps of
  // 1073741824 already pass the largest int. A bound read at run time is accepted around one sine
  // and refused around a hundred, so the assumed rounds are multiplied by the work.
  const std::vector<Row> rows = {
      {"ten rounds", around("for (int i = 0; i < 10; i++)"), ""},
      {"a million rounds", around("for (int i = 0; i < 1000000; i++)"), per_pixel},
      {"2,000 rounds of one sine", fragment(material_head + "void main() { float s = uv.x; for (int i = 0; i < 2000; i++) "
                                                            "s += sin(s); color = vec4(s); }"), ""},
      {"rounds counted down", around("for (int i = 50; i > 40; i -= 2)"), ""},
      {"unsigned rounds up to and with the bound", around("for (uint i = 3u; i <= 12u; i += 3u)"), ""},
      {"bound on the left", around("for (int i = 0; 10 > i; ++i)"), ""},
      {"a while loop stepping its counter in the body",
       fragment(material_head + "void main() { float s = uv.x; int i = 0; while (i != 20) { " + sines +
                "if (s > 0.5) s -= 0.5; i += 2; } color = vec4(s); }"),
       ""},
      {"a while loop stepping its counter on one way only",
       fragment(material_head + "void main() { float s = uv.x; int i = 0; while (i != 20) { " + sines +
                "if (s > 0.5) { s -= 0.5; continue; } i += 2; } color = vec4(s); }"),
       per_pixel},
      {"a while loop stepping its counter in a loop inside",
       fragment(material_head + "void main() { float s = uv.x; int i = 0; while (i < 20) { " + sines +
                "for (int j = 0; j < int(s); j++) i += 1; } color = vec4(s); }"),
       per_pixel},
      {"bound read at run time, one sine", fragment(material_head + "void main() { float s = uv.x; "
                                                                    "for (int i = 0; i < int(uv.y * 50.0); i++) s += sin(s); "
                                                                    "color = vec4(s); }"), ""},
      {"bound read at run time, a hundred sines", around("for (int i = 0; i < int(uv.y * 50.0); i++)"), per_pixel},
      {"counter reset in the body",
       fragment(material_head + "void main() { float s = uv.x; for (int i = 0; i < 10; i++) { " + sines +
                "if (s > 0.5) i = 0; } color = vec4(s); }"),
       per_pixel},
      {"counter passed to a function",
       around("for (int i = 0; i < 10; i++, bump(i))", "", "void bump(inout int i) { i -= 1; }\n"), per_pixel},
      {"counter stepped away from its bound", around("for (int i = 0; i < 10; i--)"), per_pixel},
      {"counter stepped by a value read at run time", around("for (int i = 0; i < 10; i += int(uv.x))"), per_pixel},
      {"counter started at run time", around("for (int i = int(uv.x); i < 10; i++)"), per_pixel},
      {"counter set on one way in only", around("for (; i < 10; i++)", "int i; if (uv.x > 0.5) i = 0; "), per_pixel},
      {"unsigned counter that never falls below zero", around("for (uint i = 5u; i >= 0u; i--)"), per_pixel},
      {"counter that wraps round before its bound", around("for (int i = 0; i < 2147483647; i += 1073741824)"),
       per_pixel},
      {"counter that steps over its bound", around("for (int i = 0; i != 9; i += 2)"), per_pixel},
      {"three loops of 20 rounds, one inside another", nested(3, 20), ""},
      {"twelve loops of four rounds, one inside another", nested(12, 4), per_pixel},
      {"a loop of 20 rounds around a call tree", tree_in_loop(20), ""},
      {"a loop of 10,000 rounds around a call tree", tree_in_loop(10000), per_pixel},
      {"SPIR-V phi counter, ten rounds", assembled(spirv_loop(0, 10, 1, 100)), ""},
      {"SPIR-V phi counter, a million rounds", assembled(spirv_loop(0, 1000000, 1, 100)), per_pixel},
      {"SPIR-V phi counter stepped by three", assembled(spirv_loop(-30, 30, 3, 100)), ""},
      {"SPIR-V phi counter that never moves", assembled(spirv_loop(0, 10, 0, 100)), per_pixel},
      {"SPIR-V phi counter doubled each round", assembled(spirv_loop(1, 1000, 2, 100, true)), per_pixel},
      {"SPIR-V variable counter", assembled(spirv_variable_loop(false)), ""},
      {"SPIR-V variable counter whose pointer a call is given", assembled(spirv_variable_loop(true)), per_pixel},
  };
  for (const auto& row : rows) {
    auto checked = check_material_shader(row.bytes);
    if (row.error.empty()) {
      EXPECT_TRUE(checked) << row.what << ": " << checked.error().chain();
    } else {
      EXPECT_FALSE(checked) << row.what;
      if (!checked) {
        EXPECT_EQ(checked.error().chain().rfind(row.error, 0), 0u) << row.what << ": " << checked.error().chain();
      }
    }
  }
}

// Calls from one function and loads and stores of module variables cost the driver the
// square of their number: a thousand small functions each called once are built, eight
// thousand are refused, and so is a long run of stores to a module variable.
TEST(MaterialShader, ManyCallsInOneFunctionAreBounded) {
  const std::string inlined = "too large for the driver: its code with every call inlined is ";
  // Each function loads and stores the module variable s, so these rows carry both costs at once:
  // n calls in main and n functions touching s.
  auto small_functions = [&](int n) {
    std::string s = material_head + "float s;\n";
    for (int i = 0; i < n; ++i) s += fmt::format("void f{}() {{ s *= 1.0001; }}\n", i);
    s += "void main() { s = uv.x;\n";
    for (int i = 0; i < n; ++i) s += fmt::format("f{}();\n", i);
    return s + "color = vec4(s); }";
  };
  // The result of one call is the argument of the next, so the calls form a chain through a local
  // variable and no module variable is involved.
  auto calls_of_one = [&](int n) {
    std::string s = material_head + "float f(float x) { return x * 1.0001; }\nvoid main() { float s = uv.x;\n";
    for (int i = 0; i < n; ++i) s += "s = f(s);\n";
    return s + "color = vec4(s); }";
  };
  // There are no calls here. Because s is declared outside main, each statement is a load and a
  // store of a module variable.
  auto module_stores = [&](int n) {
    std::string s = material_head + "float s;\nvoid main() { s = uv.x;\n";
    for (int i = 0; i < n; ++i) s += "s *= 1.0001;\n";
    return s + "color = vec4(s); }";
  };
  struct Row {
    const char* what;
    std::string glsl;
    std::string error;  // the start of the refusal; empty: accepted
  };
  // With a cost that grows as a square, going from 4,000 stores to 8,000 makes it four times as
  // large, which is how one passes and the other does not. The call tree has more calls than the
  // 1,000-call rows, but two to a function, so it stays accepted.
  const Row rows[] = {
      {"1,000 small functions each called once", small_functions(1000), ""},
      {"8,000 small functions each called once", small_functions(8000), inlined},
      {"1,000 calls of one function", calls_of_one(1000), ""},
      {"4,000 calls of one function", calls_of_one(4000), inlined},
      {"a call tree of 2,046 calls, two in each function", call_tree(10), ""},
      {"4,000 stores to a module variable", module_stores(4000), ""},
      {"8,000 stores to a module variable", module_stores(8000), inlined},
  };
  for (const Row& row : rows) {
    // The rows hold GLSL text and are compiled here one at a time, where the tables above hold
    // modules compiled in advance.
    auto checked = check_material_shader(fragment(row.glsl));
    if (row.error.empty()) {
      EXPECT_TRUE(checked) << row.what << ": " << checked.error().chain();
    } else {
      EXPECT_FALSE(checked) << row.what;
      if (!checked) {
        EXPECT_EQ(checked.error().chain().rfind(row.error, 0), 0u) << row.what << ": " << checked.error().chain();
      }
    }
  }
}

// Every loop reaches the driver marked not to be unrolled, whatever it asked for.
TEST(MaterialShader, LoopsAreNotUnrolled) {
  // One loop asks to be unrolled, one asks not to be and one asks for nothing, so the three ways a
  // loop can arrive are all present.
  auto bytes = fragment("#extension GL_EXT_control_flow_attributes : require\n" + material_head +
                        "void main() { float s = uv.y; [[unroll]] for (int i = 0; i < 10000; i++) { s += sin(s); }\n"
                        "[[dont_unroll]] for (int i = 0; i < 8; i++) { s += cos(s); }\n"
                        "for (int i = 0; i < 4; i++) { s += tan(s); } color = vec4(s); }");
  auto checked = check_material_shader(bytes);
  ASSERT_TRUE(checked) << checked.error().chain();
  std::vector<uint32_t> controls;
  // Walks the module instruction by instruction, past its five-word header. The first word of an
  // instruction holds its length in words in the upper half and its opcode in the lower half, and
  // the length counts that first word too, so the walk moves on. Opcode 246 is OpLoopMerge: after
  // the first word come the merge block, the continue target and then the loop control, which is
  // why the fourth word is read.
  for (size_t i = 5; i < checked->size(); i += (*checked)[i] >> 16)
    if (((*checked)[i] & 0xFFFF) == 246) controls.push_back((*checked)[i + 3]);
  EXPECT_EQ(controls, (std::vector<uint32_t>{2, 2, 2}));  // dont-unroll
  // Feeds the changed words back in as bytes, so the marking must leave a module that the same
  // check accepts a second time.
  EXPECT_TRUE(check_material_shader(as_bytes(*checked))) << "the result is still a valid material";
}
