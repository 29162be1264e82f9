/*
 * Turns HLSL source into a blob of GLSL and lists such a blob as text. D3DCompile checks its
 * arguments and the profile, then runs HLSL to SPIR-V to GLSL, with one log string collecting
 * messages from whichever step ran. D3DDisassemble validates the blob header before reading it.
 * Results leave as reference-counted blobs that start at one reference, owned by the caller.
 */
#include "d3dcompiler.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "hlsl_to_spirv.h"
#include "misc/qy_heap.h"
#include "shader_blob.h"
#include "spirv_to_glsl.h"

ULONG ID3DBlob::Release() {
  ULONG n = --refCount;
  if (n == 0) {
    // The bytes come from dlmalloc in make_blob, so they must go back through dlfree; the object
    // itself comes from new.
    dlfree(data);
    delete this;
  }
  return n;
}

ID3DBlob* make_blob(const void* data, size_t size) {
  ID3DBlob* b = new ID3DBlob;
  // An empty blob still requests one byte, while its size stays 0.
  b->data = static_cast<uint8_t*>(dlmalloc(size ? size : 1));
  b->size = size;
  if (size) memcpy(b->data, data, size);
  return b;
}

// Matches the whole name, case included; pixel is written only on a match, so "ps_2_b" sets it to
// true and "vs_3_0" to false.
static bool parse_profile(const char* target, bool& pixel) {
  if (!target) return false;
  static const char* const profiles[] = {"vs_2_0", "vs_2_a", "vs_3_0", "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"};
  for (const char* p : profiles)
    if (strcmp(p, target) == 0) {
      pixel = p[0] == 'p';
      return true;
    }
  return false;
}

static void set_out(ID3DBlob** out, const void* data, size_t size) {
  if (out) *out = size ? make_blob(data, size) : nullptr;
}

HRESULT D3DCompile(const void* source, size_t sourceSize, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, const char* entryPoint, const char* target, UINT, UINT, ID3DBlob** code,
                   ID3DBlob** errors) {
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  HlslSource src = {static_cast<const char*>(source), sourceSize, sourceName, defines, include, entryPoint, false};
  std::string log;
  if (!source || !entryPoint || !code) {
    log = "invalid arguments";
  } else if (!parse_profile(target, src.pixel)) {
    log = std::string("unsupported target profile ") + (target ? target : "(null)");
  } else {
    std::vector<uint32_t> spirv;
    std::vector<uint8_t> blob;
    // The second step runs only if the first succeeded, since it reads the SPIR-V that step filled
    // in.
    if (hlsl_to_spirv(src, spirv, log) && spirv_to_glsl_blob(spirv, src.pixel, blob, log)) {
      set_out(code, blob.data(), blob.size());
      // On success an empty log gives no error blob; otherwise the terminator is counted, so a
      // 10-character warning takes 11 bytes.
      set_out(errors, log.c_str(), log.empty() ? 0 : log.size() + 1);
      return S_OK;
    }
  }
  // A failure passes at least the terminator, so a caller that asked for errors gets a blob even
  // when the log is empty.
  set_out(errors, log.c_str(), log.size() + 1);
  return E_FAIL;
}

static int count_statements(const char* glsl) {
  int n = 0;
  for (const char* p = glsl; *p; ++p) n += *p == ';';
  return n;
}

HRESULT D3DDisassemble(const void* data, size_t size, UINT, const char* comments, ID3DBlob** out) {
  if (!out) return E_FAIL;
  *out = nullptr;
  // The size is tested first so that the header is not read past a short buffer; totalBytes can be
  // compared only afterwards.
  const ShaderBlobHeader* h = size >= sizeof(ShaderBlobHeader) ? check_shader_blob(data) : nullptr;
  if (!h || h->totalBytes > size) return E_FAIL;
  std::string text = h->stage == SHADER_PIXEL ? "// pixel shader (GLSL 4.50)\n" : "// vertex shader (GLSL 4.50)\n";
  if (comments) text += std::string("// ") + comments + "\n";
  text += "// constant bytes: " + std::to_string(h->constBytes) + "\n";
  for (uint32_t i = 0; i < h->numInputs; ++i)
    text += "// input " + std::to_string(i) + ": usage " + std::to_string(h->inputUsage[i]) + " index " +
            std::to_string(h->inputIndex[i]) + "\n";
  text += "// approximately " + std::to_string(count_statements(shader_blob_glsl(h))) + " instruction slots used\n";
  text += shader_blob_glsl(h);
  *out = make_blob(text.c_str(), text.size() + 1);
  return S_OK;
}
