/*
 * Compiles small HLSL shaders with D3DCompile and checks what comes back: the result code, the
 * error text and the blob, whose header and GLSL text are read through the shader_blob helpers.
 * The tests go through the compile helper, which copies both output blobs into strings and
 * releases them, so the checks work on plain memory. Later tests feed compiled code to the
 * disassembler, damage single bytes of it, or cut and pad it, to see that incomplete or
 * inconsistent blobs are refused.
 */
#include "d3dcompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "d3d9.h"
#include "shader_blob.h"

namespace {

// Serves both stages: the compile helper defines either VSH or PSH, so just one entry function
// exists in a given compilation. The register numbers and semantics matter to the checks below;
// changing tint's c16, vtex's s1 or POSITION11 changes the expected header and GLSL.
const char shader_source[] = R"(
float4x4 wvp : register(c0);
float4 tint : register(c16);
sampler2D tex0 : register(s0);
sampler2D vtex : register(s1);
struct VsIn { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; float3 ipos : POSITION11; };
struct VsOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
#ifdef VSH
VsOut vsh(VsIn v) {
  VsOut o;
  o.pos = mul(float4(v.pos.xyz + v.ipos, 1), wvp) + tex2Dlod(vtex, float4(v.uv, 0, 0)).x;
  o.uv = v.uv;
  o.col = v.col * tint;
  return o;
}
#endif
#ifdef PSH
float4 psh(VsOut i) : COLOR0 { return tex2D(tex0, i.uv) * i.col * tint; }
#endif
)";

// A string is empty when D3DCompile returned no blob for it, which is how a failed compilation
// shows up in code.
struct Compiled {
  HRESULT hr;
  std::string code;
  std::string errors;
};

// The first letter of entry picks the macro: 'p' defines PSH, any other letter VSH. A new pixel
// entry point must therefore start with 'p' to be visible in shader_source.
Compiled compile(const char* src, const char* entry, const char* target, ID3DInclude* inc = nullptr,
                 const char* name = "test.hlsl") {
  D3D_SHADER_MACRO macros[] = {{entry[0] == 'p' ? "PSH" : "VSH", " 1"}, {nullptr, nullptr}};
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  Compiled c;
  c.hr = D3DCompile(src, strlen(src), name, macros, inc, entry, target, 0x48001, 0, &code, &errors);
  if (code) {
    // The code is binary and may contain zero bytes, so it is copied by its size; the error text
    // is read up to its NUL instead.
    c.code.assign(static_cast<char*>(code->GetBufferPointer()), code->GetBufferSize());
    code->Release();
  }
  if (errors) {
    c.errors = static_cast<char*>(errors->GetBufferPointer());
    errors->Release();
  }
  return c;
}

TEST(D3DCompile, VertexShaderRecordsInputSemanticsAndConstants) {
  Compiled c = compile(shader_source, "vsh", "vs_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.errors;
  const ShaderBlobHeader* h = check_shader_blob(c.code.data());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->stage, SHADER_VERTEX);
  // The highest constant used is tint in c16, so registers 0 to 16 are counted: 17 of 16 bytes
  // each, 272 in all.
  EXPECT_EQ(h->constBytes, 17u * 16);
  ASSERT_EQ(h->numInputs, 4u);
  // Usage and index follow the order of VsIn's members; ipos is a second POSITION, told apart from
  // pos only by its index 11.
  const uint8_t usage[] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_COLOR, D3DDECLUSAGE_POSITION};
  const uint8_t index[] = {0, 0, 0, 11};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h->inputUsage[i], usage[i]) << i;
    EXPECT_EQ(h->inputIndex[i], index[i]) << i;
  }
  std::string glsl = shader_blob_glsl(h);
  EXPECT_NE(glsl.find("gl_Position"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("binding = 17"), std::string::npos) << glsl;  // vertex sampler s1
}

TEST(D3DCompile, PixelShaderGetsAlphaTestWrapper) {
  Compiled c = compile(shader_source, "psh", "ps_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.errors;
  const ShaderBlobHeader* h = check_shader_blob(c.code.data());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->stage, SHADER_PIXEL);
  std::string glsl = shader_blob_glsl(h);
  // The HLSL source has no alpha test of its own, so this call can only come from the compiler's
  // wrapper around psh.
  EXPECT_NE(glsl.find("qy_alpha_pass(qy_color0.a)"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("PsConsts"), std::string::npos) << glsl;
}

TEST(D3DCompile, ErrorsNameFileAndLine) {
  // The unknown name is on the second line of this text, hence the "bad.hlsl:2" expected below.
  const char bad[] = "float4 psh() : COLOR0 {\n  return undefined_thing;\n}\n";
  Compiled c = compile(bad, "psh", "ps_3_0", nullptr, "bad.hlsl");
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_TRUE(c.code.empty());
  EXPECT_NE(c.errors.find("bad.hlsl:2"), std::string::npos) << c.errors;
  EXPECT_NE(c.errors.find("undefined_thing"), std::string::npos) << c.errors;
}

TEST(D3DCompile, PixelPositionMustBeTwoFloats) {
  const char src[] = "float4 psh(float4 p : VPOS) : COLOR0 { return p; }\n";
  Compiled c = compile(src, "psh", "ps_3_0");
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_NE(c.errors.find("VPOS must be of type float2"), std::string::npos) << c.errors;
}

TEST(D3DCompile, RejectsUnknownProfileAndMissingEntry) {
  EXPECT_EQ(compile(shader_source, "vsh", "vs_5_0").hr, E_FAIL);
  EXPECT_NE(compile(shader_source, "vsh", "vs_5_0").errors.find("vs_5_0"), std::string::npos);
  // "nothere" does not start with 'p', so vsh is still compiled in; what fails is the lookup of
  // the entry, not the source.
  EXPECT_EQ(compile(shader_source, "nothere", "vs_3_0").hr, E_FAIL);
}

// Serves a single known name and counts the calls, so a test can see that a successful Open is
// paired with a Close. A refused name leaves both counters alone.
struct MapInclude : ID3DInclude {
  int opened = 0, closed = 0;
  HRESULT Open(D3D_INCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override {
    // Static because the compiler reads the text after Open has returned; Close then has nothing
    // to free. The length handed out leaves off the NUL.
    static const char text[] = "float4 included_color() { return float4(1, 0, 0, 1); }\n";
    if (strcmp(name, "common.hlsl") != 0) return E_FAIL;
    ++opened;
    *data = text;
    *bytes = sizeof(text) - 1;
    return S_OK;
  }
  HRESULT Close(const void*) override {
    ++closed;
    return S_OK;
  }
};

TEST(D3DCompile, IncludesGoThroughTheHandler) {
  MapInclude inc;
  const char src[] = "#include \"common.hlsl\"\nfloat4 psh() : COLOR0 { return included_color(); }\n";
  Compiled c = compile(src, "psh", "ps_3_0", &inc);
  EXPECT_EQ(c.hr, S_OK) << c.errors;
  EXPECT_EQ(inc.opened, 1);
  EXPECT_EQ(inc.closed, 1);
  // Open refuses this name, and the failure must reach the caller as a failed compilation.
  const char missing[] = "#include \"other.hlsl\"\nfloat4 psh() : COLOR0 { return 1; }\n";
  EXPECT_EQ(compile(missing, "psh", "ps_3_0", &inc).hr, E_FAIL);
}

TEST(D3DDisassemble, ListsInstructionSlots) {
  Compiled c = compile(shader_source, "psh", "ps_3_0");
  ASSERT_EQ(c.hr, S_OK);
  ID3DBlob* text = nullptr;
  ASSERT_EQ(D3DDisassemble(c.code.data(), c.code.size(), 0, nullptr, &text), S_OK);
  std::string listing = static_cast<char*>(text->GetBufferPointer());
  text->Release();
  // rfind with position 0 can match only at the start, so this asks whether the listing begins
  // with that text.
  EXPECT_EQ(listing.rfind("// pixel shader", 0), 0u);
  EXPECT_NE(listing.find(" instruction slots used\n"), std::string::npos) << listing;
  EXPECT_EQ(D3DDisassemble(c.code.data(), 10, 0, nullptr, &text), E_FAIL);
}

TEST(ShaderBlob, RejectsDamagedBlobs) {
  Compiled c = compile(shader_source, "psh", "ps_3_0");
  ASSERT_EQ(c.hr, S_OK);
  // One byte to overwrite in a fresh copy of a valid blob. The header starts at offset 0, so
  // offsetof gives the position directly; on a little-endian machine, totalBytes + 3 is the
  // field's top byte, which makes the size huge.
  struct Damage {
    size_t offset;
    uint8_t value;
  } damages[] = {
      {0, 'X'},                                            // magic
      {offsetof(ShaderBlobHeader, totalBytes), 0x01},      // size disagrees with the text
      {offsetof(ShaderBlobHeader, totalBytes) + 3, 0x7F},  // size past the limit
      {offsetof(ShaderBlobHeader, stage), 7},              // no such stage
      {offsetof(ShaderBlobHeader, numInputs), 17},         // too many inputs
      {c.code.size() - 1, 'x'},                            // text without its NUL
  };
  for (const Damage& d : damages) {
    std::string copy = c.code;
    copy[d.offset] = char(d.value);
    EXPECT_EQ(check_shader_blob(copy.data()), nullptr) << d.offset;
  }
  // The untouched blob still passes, so the refusals above are due to the changed byte alone.
  EXPECT_NE(check_shader_blob(c.code.data()), nullptr);
}

TEST(ShaderBlob, CodeSizeOnlyForCompleteCode) {
  Compiled c = compile(shader_source, "vsh", "vs_3_0");
  ASSERT_EQ(c.hr, S_OK);
  // The rows share this one buffer and vary only the length claimed for it. The result is either
  // the code's own size or 0, so 16 extra bytes do not raise it and one byte too few gives 0.
  std::string padded = c.code + std::string(16, 'p');
  const struct {
    size_t available;
    UINT size;
  } rows[] = {
      {c.code.size(), UINT(c.code.size())},
      {padded.size(), UINT(c.code.size())},  // bytes after the code are not its own
      {c.code.size() - 1, 0},                // the end is missing
      {8, 0},                                // not even a header
  };
  for (const auto& r : rows) EXPECT_EQ(shader_code_size(padded.data(), r.available), r.size) << r.available;
  // A null pointer gives 0 even when the claimed length is not zero.
  EXPECT_EQ(shader_code_size(nullptr, 100), 0u);
}

}  // namespace
