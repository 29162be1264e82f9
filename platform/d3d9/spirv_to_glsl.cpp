// SPIR-V to GLSL 4.50 for the render layer, with the Direct3D 9 conventions
// baked in:
// - the constant block ("$Global", register cN at offset 16 N) is renamed per
//   stage and bound to uniform-buffer binding 0 (vertex) or 1 (pixel);
// - sampler sN is texture unit N in pixel shaders and 16 + N in vertex shaders;
// - vertex inputs take locations 0..n-1 and the blob records their semantics, so
//   any vertex declaration can be matched at draw time;
// - varyings take a location fixed by their semantic, so stages link by semantic;
// - POSITION, PSIZE and DEPTH become the GL built-ins; VPOS and VFACE become
//   globals that main() fills from gl_FragCoord and gl_FrontFacing;
// - main() is wrapped: vertex shaders add the half-pixel shift and turn y over
//   (row 0 of every target is the top row, as in Direct3D), pixel shaders the
//   alpha test, driven by the uniforms qy_vs_fix and qy_ps_fix set per draw.
#include "spirv_to_glsl.h"

#include <spirv_cross/spirv_cross_c.h>

#include <strings.h>

#include <cstring>

#include "d3d9_types.h"
#include "semantics.h"
#include "shader_blob.h"

namespace {

// Pixel inputs with no GL varying: declared as globals, set before the entry.
struct SpecialInput {
  // The whole string is compared and case is ignored, so "vpos" finds the VPOS entry.
  const char* semantic;
  const char* name;
  const char* type;  // the only HLSL type accepted, in GLSL
  // A GLSL expression that pixel_main() assigns to the global before it calls qy_entry(). In the
  // first pixel gl_FragCoord.xy is (0.5, 0.5), so VPOS reads (0, 0).
  const char* value;
};

const SpecialInput special_inputs[] = {
    {"VPOS", "qy_vpos", "vec2", "gl_FragCoord.xy - vec2(0.5)"},  // Direct3D 9 pixel centres are whole numbers
    {"VFACE", "qy_vface", "float", "gl_FrontFacing ? 1.0 : -1.0"},
};

// Null means an ordinary semantic, which mapVaryings() then looks up with varying_location(). A
// hit points into the static table, so Compiler can keep the pointer.
const SpecialInput* find_special(const char* semantic) {
  for (const SpecialInput& s : special_inputs)
    if (strcasecmp(s.semantic, semantic) == 0) return &s;
  return nullptr;
}

// State of one shader's conversion. The map functions rename and redecorate the variables in comp
// and fill in header. They have to run before spvc_compiler_compile(), which writes the GLSL from
// those names and decorations.
struct Compiler {
  spvc_compiler comp = nullptr;
  bool pixel = false;
  // The caller's string, not owned. It has to be set before the first fail(), which writes through
  // it without a check.
  std::string* log = nullptr;
  ShaderBlobHeader header = {};
  const SpecialInput* specials[2] = {};
  int numSpecials = 0;

  // Returns false so that a check can report and give up in one statement.
  bool fail(const std::string& why) {
    *log += why;
    *log += "\n";
    return false;
  }

  // Both results start out empty, so a query that fails reads as "no resources of this type" and
  // the callers' loops do not run.
  const spvc_reflected_resource* list(spvc_resources res, spvc_resource_type type, size_t& count) {
    const spvc_reflected_resource* r = nullptr;
    count = 0;
    spvc_resources_get_resource_list_for_type(res, type, &r, &count);
    return r;
  }

  Semantic semanticOf(spvc_variable_id id) {
    const char* s = spvc_compiler_get_decoration_string(comp, id, SpvDecorationHlslSemanticGOOGLE);
    return parse_semantic(s ? s : "");
  }

  const char* semanticName(spvc_variable_id id) {
    const char* s = spvc_compiler_get_decoration_string(comp, id, SpvDecorationHlslSemanticGOOGLE);
    return s ? s : "(none)";
  }

  // A GL built-in may not carry a location, so the one the variable came with is removed first.
  void makeBuiltIn(spvc_variable_id id, SpvBuiltIn b) {
    spvc_compiler_unset_decoration(comp, id, SpvDecorationLocation);
    spvc_compiler_set_decoration(comp, id, SpvDecorationBuiltIn, b);
  }

  bool mapConstants(spvc_resources res) {
    size_t n;
    const spvc_reflected_resource* r = list(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, n);
    if (n > 1) return fail("only one constant block (float registers c0..c255) is supported");
    // A shader without constants is valid: constBytes stays 0, and r must not be read because the
    // list is empty.
    if (n == 0) return true;
    spvc_compiler_set_name(comp, r->base_type_id, pixel ? "PsConsts" : "VsConsts");
    spvc_compiler_set_decoration(comp, r->id, SpvDecorationBinding, pixel ? 1 : 0);
    size_t bytes = 0;
    spvc_compiler_get_declared_struct_size(comp, spvc_compiler_get_type_handle(comp, r->base_type_id), &bytes);
    // A register is 16 bytes, so the limits are 256 * 16 = 4096 bytes for a vertex shader and 224
    // * 16 = 3584 for a pixel shader. A block whose last member is a float4 in c3 measures 64
    // bytes.
    if (bytes > (pixel ? 224u : 256u) * 16) return fail("constants beyond the last float register");
    header.constBytes = uint32_t(bytes);
    return true;
  }

  bool mapSamplers(spvc_resources res) {
    size_t n;
    // The comma makes list() set n first; only then is n tested.
    if (list(res, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, n), n) return fail("separate texture objects are not supported");
    const spvc_reflected_resource* r = list(res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, n);
    for (size_t i = 0; i < n; ++i) {
      unsigned reg = spvc_compiler_get_decoration(comp, r[i].id, SpvDecorationBinding);
      if (reg >= (pixel ? 16u : 4u)) return fail(std::string("sampler register out of range: ") + r[i].name);
      // The register was read from this same decoration, so the read and the range check must come
      // before it is overwritten. Vertex sampler s2 becomes unit 18. The check keeps pixel
      // samplers in 0..15 and vertex samplers in 16..19, so the stages cannot share a unit.
      spvc_compiler_set_decoration(comp, r[i].id, SpvDecorationBinding, pixel ? reg : 16 + reg);
    }
    return true;
  }

  bool mapVertexInputs(spvc_resources res) {
    size_t n;
    const spvc_reflected_resource* r = list(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, n);
    // Checked before the loop because i indexes the input arrays of the header.
    if (n > SHADER_MAX_INPUTS) return fail("too many vertex inputs");
    for (size_t i = 0; i < n; ++i) {
      Semantic s = semanticOf(r[i].id);
      if (s.usage < 0) return fail(std::string("unknown vertex input semantic ") + semanticName(r[i].id));
      header.inputUsage[i] = uint8_t(s.usage);
      header.inputIndex[i] = uint8_t(s.index);
      // The place in the reflection list becomes the location, and the same i indexes inputUsage
      // and inputIndex: entry 2 describes location 2. If the two got out of step, attributes would
      // be matched to the wrong inputs.
      spvc_compiler_set_decoration(comp, r[i].id, SpvDecorationLocation, unsigned(i));
    }
    header.numInputs = uint32_t(n);
    return true;
  }

  // Serves vertex outputs and pixel inputs. Both sides get their location from the same
  // varying_location() call, so two shaders compiled apart still agree.
  bool mapVaryings(spvc_resources res, spvc_resource_type type) {
    size_t n;
    const spvc_reflected_resource* r = list(res, type, n);
    for (size_t i = 0; i < n; ++i) {
      Semantic s = semanticOf(r[i].id);
      bool vertexOut = type == SPVC_RESOURCE_TYPE_STAGE_OUTPUT;
      // Only output index 0 is the clip position. A POSITION1 output, or POSITION as a pixel
      // input, falls through to varying_location() and fails if that gives no location. PSIZE is
      // accepted with any index.
      if (vertexOut && s.usage == D3DDECLUSAGE_POSITION && s.index == 0) makeBuiltIn(r[i].id, SpvBuiltInPosition);
      else if (vertexOut && s.usage == D3DDECLUSAGE_PSIZE) makeBuiltIn(r[i].id, SpvBuiltInPointSize);
      else if (const SpecialInput* sp = vertexOut ? nullptr : find_special(semanticName(r[i].id)))
        markSpecial(r[i].id, sp);
      else if (int loc = varying_location(s); loc >= 0)
        spvc_compiler_set_decoration(comp, r[i].id, SpvDecorationLocation, unsigned(loc));
      else
        return fail(std::string("unsupported varying semantic ") + semanticName(r[i].id));
    }
    return true;
  }

  // The fixed name is what demote_input() searches for in the GLSL and what pixel_main() assigns
  // to.
  void markSpecial(spvc_variable_id id, const SpecialInput* sp) {
    spvc_compiler_set_name(comp, id, sp->name);
    if (numSpecials < 2) specials[numSpecials++] = sp;
  }

  bool mapPixelOutputs(spvc_resources res, bool& hasColor0) {
    size_t n;
    const spvc_reflected_resource* r = list(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, n);
    for (size_t i = 0; i < n; ++i) {
      Semantic s = semanticOf(r[i].id);
      if (s.usage == D3DDECLUSAGE_DEPTH) {
        makeBuiltIn(r[i].id, SpvBuiltInFragDepth);
      } else if (s.usage == D3DDECLUSAGE_COLOR && s.index < 4) {
        spvc_compiler_set_decoration(comp, r[i].id, SpvDecorationLocation, unsigned(s.index));
        // The alpha test refers to the output by this name. A shader that writes only depth, or
        // only colours 1..3, leaves hasColor0 false and gets no alpha test.
        if (s.index == 0) {
          spvc_compiler_set_name(comp, r[i].id, "qy_color0");
          hasColor0 = true;
        }
      } else {
        return fail(std::string("unsupported pixel output semantic ") + semanticName(r[i].id));
      }
    }
    return true;
  }
};

// The shift is scaled by w because the division by w comes later: with qy_vs_fix.x = 0.01 and w =
// 4, x grows by 0.04 in clip space and by 0.01 after the division. It is added before y changes
// sign, so qy_vs_fix.y counts upwards.
const char vertex_wrapper[] =
    "uniform vec4 qy_vs_fix;\n"
    "void main() {\n"
    "  qy_entry();\n"
    "  gl_Position.xy += qy_vs_fix.xy * gl_Position.w;\n"
    "  gl_Position.y = -gl_Position.y;\n"
    "}\n";

// qy_ps_fix.x is the Direct3D compare function (0: no test), .y the reference
// 0..255; alpha is compared in 8-bit steps as the fixed-function test does.
const char alpha_test[] =
    "uniform vec4 qy_ps_fix;\n"
    "bool qy_alpha_pass(float a) {\n"
    "  int f = int(qy_ps_fix.x);\n"
    "  float v = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "  float r = qy_ps_fix.y;\n"
    "  if (f == 0 || f == 8) return true;\n"
    "  if (f == 2) return v < r;\n"
    "  if (f == 3) return v == r;\n"
    "  if (f == 4) return v <= r;\n"
    "  if (f == 5) return v > r;\n"
    "  if (f == 6) return v != r;\n"
    "  if (f == 7) return v >= r;\n"
    "  return false;\n"
    "}\n";

// Turns the input declaration of a special input into a plain global.
bool demote_input(std::string& glsl, const SpecialInput& sp) {
  // The type is part of the search text, so a VPOS declared as float4 is not found and the caller
  // reports the type error. The line is replaced from its start to drop any qualifiers:
  // "layout(location = 0) in vec2 qy_vpos;" becomes "vec2 qy_vpos;".
  std::string decl = std::string(" in ") + sp.type + " " + sp.name + ";";
  size_t at = glsl.find(decl);
  if (at == std::string::npos) return false;
  size_t lineStart = glsl.rfind('\n', at);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  glsl.replace(lineStart, at + decl.size() - lineStart, std::string(sp.type) + " " + sp.name + ";");
  return true;
}

std::string pixel_main(const Compiler& c, bool hasColor0) {
  // An alpha of 0.5 becomes floor(127.5 + 0.5) = 128. Against a reference of 128, function 5
  // (greater) discards the pixel and 7 (greater or equal) keeps it. Function 1 matches none of the
  // tests and ends in the final false.
  std::string m = hasColor0 ? alpha_test : "";
  m += "void main() {\n";
  for (int i = 0; i < c.numSpecials; ++i) m += std::string("  ") + c.specials[i]->name + " = " + c.specials[i]->value + ";\n";
  m += "  qy_entry();\n";
  // Runs after the entry because qy_color0 has no value until the shader has written it.
  if (hasColor0) m += "  if (!qy_alpha_pass(qy_color0.a)) discard;\n";
  return m + "}\n";
}

bool wrap_main(std::string& glsl, const std::string& wrapper) {
  size_t at = glsl.find("void main()");
  if (at == std::string::npos) return false;
  // The shader's own main() becomes an ordinary function. The wrapper goes at the end of the text,
  // since GLSL needs qy_entry(), qy_color0 and the special globals declared before they are used.
  glsl.replace(at, strlen("void main()"), "void qy_entry()");
  glsl += wrapper;
  return true;
}

bool configure_and_compile(Compiler& c, spvc_resources res, std::string& glsl) {
  bool hasColor0 = false;
  if (!c.mapConstants(res) || !c.mapSamplers(res)) return false;
  if (c.pixel) {
    if (!c.mapVaryings(res, SPVC_RESOURCE_TYPE_STAGE_INPUT) || !c.mapPixelOutputs(res, hasColor0)) return false;
  } else {
    if (!c.mapVertexInputs(res) || !c.mapVaryings(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT)) return false;
  }
  const char* source = nullptr;
  if (spvc_compiler_compile(c.comp, &source) != SPVC_SUCCESS) return c.fail("GLSL generation failed");
  // Copied at once: source belongs to the SPIRV-Cross context, which the caller destroys, and the
  // steps below edit the text.
  glsl = source;
  for (int i = 0; i < c.numSpecials; ++i)
    if (!demote_input(glsl, *c.specials[i]))
      return c.fail(std::string(c.specials[i]->semantic) + " must be of type " +
                    (strcmp(c.specials[i]->type, "vec2") == 0 ? "float2" : "float"));
  return wrap_main(glsl, c.pixel ? pixel_main(c, hasColor0) : std::string(vertex_wrapper)) ||
         c.fail("generated GLSL has no main()");
}

// Nothing here is freed on failure, because the parsed module and the compiler belong to ctx and
// go with it.
spvc_compiler make_compiler(spvc_context ctx, const std::vector<uint32_t>& spirv) {
  spvc_parsed_ir ir = nullptr;
  spvc_compiler comp = nullptr;
  if (spvc_context_parse_spirv(ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS) return nullptr;
  if (spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp) !=
      SPVC_SUCCESS)
    return nullptr;
  spvc_compiler_options opts = nullptr;
  spvc_compiler_create_compiler_options(comp, &opts);
  spvc_compiler_options_set_uint(opts, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
  spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  spvc_compiler_install_compiler_options(comp, opts);
  return comp;
}

}  // namespace

bool spirv_to_glsl_blob(const std::vector<uint32_t>& spirv, bool pixel, std::vector<uint8_t>& out, std::string& log) {
  spvc_context ctx = nullptr;
  if (spvc_context_create(&ctx) != SPVC_SUCCESS) return false;
  Compiler c;
  c.pixel = pixel;
  c.log = &log;
  c.header.magic = SHADER_BLOB_MAGIC;
  c.header.stage = pixel ? SHADER_PIXEL : SHADER_VERTEX;
  c.comp = make_compiler(ctx, spirv);
  spvc_resources res = nullptr;
  std::string glsl;
  // Each step needs the one before it, so the chain stops at the first failure and a null compiler
  // is never used.
  bool ok = c.comp && spvc_compiler_create_shader_resources(c.comp, &res) == SPVC_SUCCESS &&
            configure_and_compile(c, res, glsl);
  // The error string lives in the context, so it is copied to the log before the context is
  // destroyed. From there on c.comp dangles and only c.header and c.log may be used.
  if (!c.comp) log += spvc_context_get_last_error_string(ctx);
  spvc_context_destroy(ctx);
  if (!ok) return false;
  // Counts the terminating zero, which is stored too: 999 characters give 1000 bytes.
  c.header.glslBytes = uint32_t(glsl.size() + 1);
  c.header.totalBytes = uint32_t(sizeof(ShaderBlobHeader) + c.header.glslBytes);
  // Checked before the first insert, so a failure leaves out as it was.
  if (c.header.totalBytes > SHADER_BLOB_MAX_BYTES) return c.fail("shader too large");
  // The header is copied byte for byte, so the memory layout of ShaderBlobHeader is the blob
  // format.
  const uint8_t* h = reinterpret_cast<const uint8_t*>(&c.header);
  out.insert(out.end(), h, h + sizeof c.header);
  out.insert(out.end(), glsl.c_str(), glsl.c_str() + glsl.size() + 1);
  return true;
}
