// Compiling a shader's two entry points with its define list. Sources and
// includes are read through the virtual file system, and every file opened
// becomes a dependency of the shader, so the cache and hot reload know what
// the byte code was made from.
#include <cstring>

#include "d3d_device.h"
#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"
#include "misc/qy_messages.h"
#include "misc/qy_streams.h"
#include "misc/qy_utils.h"
#include "shader_internal.h"

// Includes are opened by name from the root of the virtual file system, not
// relative to the including file.
class MyShaderInclude final : public ID3DInclude {
 public:
  explicit MyShaderInclude(Shader* s) : shader(s) {}

  HRESULT Open(D3D_INCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* size) override {
    ASSERT(data);
    ASSERT(size);
    *data = nullptr;
    *size = 0;
    PhysFSFileInputStream in;
    if (!in.open(fileName)) return D3DERR_INVALIDCALL;
    int64_t len = in.length();
    if (len < 0 || len > 0x7fffffff) return D3DERR_INVALIDCALL;
    void* buffer = dlmalloc(size_t(len ? len : 1));
    if (!buffer) return E_OUTOFMEMORY;
    if (in.readSome(buffer, int(len)) != int(len)) {
      dlfree(buffer);
      return D3DERR_INVALIDCALL;
    }
    *data = buffer;
    *size = UINT(len);
    add_shader_dependency(*shader, fileName);
    return S_OK;
  }

  HRESULT Close(const void* data) override {
    dlfree(const_cast<void*>(data));
    return S_OK;
  }

 private:
  Shader* shader;
};

// The define list's pairs, the stage macro and the terminating null pair. A
// name followed by an empty value ends the list.
static void build_macros(const char* defines, const char* entry, DynArray<D3D_SHADER_MACRO>& macros) {
  for (const char* p = defines; *p;) {
    const char* name = p;
    const char* value = p + strlen(p) + 1;
    if (!*value) break;
    macros.push({name, value});
    p = value + strlen(value) + 1;
  }
  macros.push({strcmp(entry, "psh") == 0 ? "PSH" : "VSH", " 1"});
  macros.push({nullptr, nullptr});
}

static void report_compiler_text(const char* file, const char* entry, ID3DBlob* errors) {
  const char* text = static_cast<const char*>(errors->GetBufferPointer());
  int len = int(strnlen(text, errors->GetBufferSize()));
  debug("HLSL '%s', func '%s':", file, entry);
  debug("%.*s", len, text);
  if (!shader_reload_active) return;
  char first[600];
  append_error_message(sformat(first, "HLSL '%s', func '%s':", file, entry), -1);
  append_error_message(text, len);
}

// Logs the listing's "instruction slot" line, so shader cost shows in the log.
static void log_instruction_slots(const char* file, const char* entry, ID3DBlob* code) {
  ID3DBlob* listing = nullptr;
  if (FAILED(shader_disassemble_fn(code->GetBufferPointer(), code->GetBufferSize(), 0, nullptr, &listing)) ||
      !listing)
    return;
  const char* p = static_cast<const char*>(listing->GetBufferPointer());
  const char* end = p + listing->GetBufferSize();
  while (p < end && *p) {
    const char* eol = p;
    while (eol < end && *eol && *eol != '\n' && *eol != '\r') eol++;
    int len = int(eol - p);
    if (len >= 19 && p[0] == '/' && p[1] == '/' && memmem(p + 2, size_t(len - 2), " instruction slot", 17)) {
      debug("%s (%s): %.*s", file, entry, len - 2, p + 2);
      break;
    }
    p = eol;
    if (p < end && *p == '\r') p++;
    if (p < end && *p == '\n') p++;
  }
  listing->Release();
}

static ID3DBlob* compile_hlsl(const char* file, const char* entry, const char* profile, Shader& owner) {
  DynArray<D3D_SHADER_MACRO> macros;
  build_macros(owner.defines, entry, macros);
  DynArray<char> source;
  if (read_whole_file(file, source)) {
    constexpr int BS = 260;
    int l = int(strlen(file));
    ASSERT(l<BS);
    add_shader_dependency(owner, file);
  } else {
    source.clear();
  }
  MyShaderInclude include(&owner);
  ID3DBlob *code = nullptr, *errors = nullptr;
  HRESULT hr = shader_compile_fn(source.data ? source.data : "", size_t(source.num), file, macros.data, &include,
                                 entry, profile,
                                 D3DCOMPILE_DEBUG | D3DCOMPILE_OPTIMIZATION_LEVEL3 | D3DCOMPILE_WARNINGS_ARE_ERRORS,
                                 0, &code, &errors);
  if (errors) {
    report_compiler_text(file, entry, errors);
    errors->Release();
  }
  if (code) log_instruction_slots(file, entry, code);
  if (FAILED(hr) || !code) {
    if (code) code->Release();
    debug("FAILED to compile HLSL shader '%s', func '%s'", file, entry);
    return nullptr;
  }
  return code;
}

bool compile_shader(Shader* s) {
  ASSERT(s);
  s->deps.clear();
  ID3DBlob* vsCode = compile_hlsl(s->file, "vsh", "vs_3_0", *s);
  if (!vsCode) return false;
  if (FAILED(d3d->CreateVertexShader(static_cast<const DWORD*>(vsCode->GetBufferPointer()), &s->vs))) {
    s->vs = nullptr;
    debug("can't create vertex shader from '%s'", s->file.ptr());
    vsCode->Release();
    return false;
  }
  ID3DBlob* psCode = compile_hlsl(s->file, "psh", "ps_3_0", *s);
  if (!psCode || FAILED(d3d->CreatePixelShader(static_cast<const DWORD*>(psCode->GetBufferPointer()), &s->ps))) {
    s->ps = nullptr;
    if (psCode) debug("can't create pixel shader from '%s'", s->file.ptr());
    if (psCode) psCode->Release();
    vsCode->Release();
    return false;
  }
  write_shader_cache(*s, vsCode, psCode);
  vsCode->Release();
  psCode->Release();
  return true;
}
