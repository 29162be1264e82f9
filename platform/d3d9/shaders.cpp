// Shader objects made from compiled blobs, the float constant registers, and
// the programs linked per vertex/pixel pair. Constants live in two uniform
// buffers (binding 0: c0..c255 of the vertex shader, 1: c0..c223 of the pixel
// shader) re-filled before a draw when they changed.
#include <cstring>

#include "device_state.h"
#include "gl.h"
#include "misc/qy_fatal.h"

namespace {

// Returns null for a malformed blob, one of the other stage, or GLSL that the driver rejects; only
// the last is logged. The caller owns the result, which free_shader_info releases.
ShaderInfo* make_shader_info(const DWORD* function, ShaderStage stage) {
  const ShaderBlobHeader* h = check_shader_blob(function);
  if (!h || h->stage != stage) return nullptr;
  GLuint sh = glCreateShader(stage == SHADER_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* text = shader_blob_glsl(h);
  // No length is passed, so GL reads up to the NUL that check_shader_blob has made sure of.
  glShaderSource(sh, 1, &text, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    debug("d3d9gl: GLSL of a %s shader does not compile: %s", stage == SHADER_VERTEX ? "vertex" : "pixel", log);
    glDeleteShader(sh);
    return nullptr;
  }
  return new ShaderInfo{sh, *h, next_serial()};
}

void free_shader_info(IDirect3DDevice9Ex* dev, ShaderInfo* info) {
  if (!info) return;
  // The linked programs belong to the device's state, so they are touched only while the device is
  // alive. This needs the serial and so comes before info is deleted.
  if (device_alive(dev)) release_programs_of(*dev->state, info->serial);
  glDeleteShader(info->glShader);
  delete info;
}

ProgramEntry link_program(const ShaderInfo& vs, const ShaderInfo& ps) {
  GLuint p = glCreateProgram();
  glAttachShader(p, vs.glShader);
  glAttachShader(p, ps.glShader);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = "";
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    debug("d3d9gl: shader pair does not link: %s", log);
    glDeleteProgram(p);
    p = 0;
  }
  // A failed link is stored as well, with program 0, so the same pair is not linked and logged
  // again on each draw.
  ProgramEntry e = {vs.serial, ps.serial, p, -1, -1, {0, 0}, {0, 0}};
  if (p) {
    e.vsFixLocation = glGetUniformLocation(p, "qy_vs_fix");
    e.psFixLocation = glGetUniformLocation(p, "qy_ps_fix");
    // Makes the uniforms agree with the zeros held in the entry, so that set_fix can compare
    // against those from the start.
    glProgramUniform4f(p, e.vsFixLocation, 0, 0, 0, 0);
    glProgramUniform4f(p, e.psFixLocation, 0, 0, 0, 0);
  }
  return e;
}

// Looks the pair up by serial and links it on first use. The pointer leads into s.programs, so it
// should not be kept across changes to that list.
ProgramEntry* find_program(DeviceState& s, const ShaderInfo& vs, const ShaderInfo& ps) {
  for (ProgramEntry& e : s.programs)
    if (e.vsSerial == vs.serial && e.psSerial == ps.serial) return &e;
  return &s.programs.push(link_program(vs, ps));
}

void set_fix(GLuint program, GLint location, float* held, float x, float y) {
  // Uniform values stay with their program, so each entry remembers its own and GL is called only
  // on a change. A negative location means that the linked shaders do not use the uniform.
  if (location < 0 || (held[0] == x && held[1] == y)) return;
  held[0] = x;
  held[1] = y;
  glProgramUniform4f(program, location, x, y, 0, 0);
}

void upload_constants(DeviceState& s) {
  // Changing a single register uploads the whole array again; several changes between two draws
  // cost one upload.
  if (s.vsConstsDirty) glNamedBufferData(s.vsUbo, sizeof s.vsConsts, s.vsConsts, GL_STREAM_DRAW);
  if (s.psConstsDirty) glNamedBufferData(s.psUbo, sizeof s.psConsts, s.psConsts, GL_STREAM_DRAW);
  s.vsConstsDirty = s.psConstsDirty = false;
}

HRESULT set_constants(float (*regs)[4], int limit, bool& dirty, UINT start, const float* data, UINT count) {
  // The count is compared with the room left, because start + count could wrap. With a limit of
  // 224 and start 220, a count of 4 passes and 5 fails.
  if (!data || start > UINT(limit) || count > UINT(limit) - start) return D3DERR_INVALIDCALL;
  // A register is four floats, hence 16 bytes each.
  memcpy(regs[start], data, count * 16);
  dirty = true;
  return D3D_OK;
}

HRESULT get_constants(const float (*regs)[4], int limit, UINT start, float* data, UINT count) {
  if (!data || start > UINT(limit) || count > UINT(limit) - start) return D3DERR_INVALIDCALL;
  memcpy(data, regs[start], count * 16);
  return D3D_OK;
}

}  // namespace

void release_programs_of(DeviceState& s, unsigned serial) {
  // Runs backwards so that removing an entry does not disturb the ones still to be visited.
  for (int i = s.programs.num - 1; i >= 0; --i) {
    if (s.programs[i].vsSerial != serial && s.programs[i].psSerial != serial) continue;
    glDeleteProgram(s.programs[i].program);
    s.programs.eraseFast(i, 1);
  }
  // The attribute set-up was made for this vertex shader, so the next prepare_draw has to build it
  // again.
  if (s.attribVsSerial == serial) s.attribsDirty = true;
}

// Brings GL in line with the device state before a draw: targets, program, fix uniforms,
// constants, attributes, then streams. False means that nothing may be drawn, because a shader is
// missing, the targets cannot be bound or the pair did not link. The user-memory draws pass their
// own vertex buffer, the others 0.
bool prepare_draw(DeviceState& s, unsigned userVertexBuffer) {
  if (!s.vs || !s.ps || !bind_draw_targets(s)) return false;
  const ShaderInfo& vs = *s.vs->info;
  ProgramEntry* p = find_program(s, vs, *s.ps->info);
  if (!p->program) return false;
  glUseProgram(p->program);
  // Half a pixel right and down, where Direct3D 9 puts pixel centres.
  set_fix(p->program, p->vsFixLocation, p->vsFix, 1.f / float(s.viewport.Width), -1.f / float(s.viewport.Height));
  const DWORD* rs = s.renderStates;
  // Direct3D's comparison functions are numbered from 1, so 0 is free to mean that the alpha test
  // is off.
  float alphaFunc = rs[D3DRS_ALPHATESTENABLE] ? float(rs[D3DRS_ALPHAFUNC]) : 0.f;
  // Only the low byte of the reference counts; it is passed on as 0 to 255, not scaled to 0 to 1.
  set_fix(p->program, p->psFixLocation, p->psFix, alphaFunc, float(rs[D3DRS_ALPHAREF] & 0xFF));
  upload_constants(s);
  unsigned declSerial = s.decl ? s.decl->serial : 0;
  // The attribute layout depends on both the declaration and the vertex shader's inputs, so it is
  // rebuilt when either differs from the last draw or something marked it dirty. No declaration
  // counts as serial 0.
  if (s.attribsDirty || declSerial != s.attribDeclSerial || vs.serial != s.attribVsSerial) {
    setup_attributes(s, vs);
    s.attribDeclSerial = declSerial;
    s.attribVsSerial = vs.serial;
    s.attribsDirty = false;
  }
  // Runs on every draw, unlike the attribute set-up, as the buffer passed in may differ each time.
  bind_streams(s, userVertexBuffer);
  return true;
}

// On failure *out is left as it was. On success the shader object owns info and frees it in its
// destructor.
HRESULT IDirect3DDevice9Ex::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  ShaderInfo* info = make_shader_info(function, SHADER_VERTEX);
  if (!info) return D3DERR_INVALIDCALL;
  *out = new IDirect3DVertexShader9;
  (*out)->device = this;
  (*out)->info = info;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  ShaderInfo* info = make_shader_info(function, SHADER_PIXEL);
  if (!info) return D3DERR_INVALIDCALL;
  *out = new IDirect3DPixelShader9;
  (*out)->device = this;
  (*out)->info = info;
  return D3D_OK;
}

IDirect3DVertexShader9::~IDirect3DVertexShader9() { free_shader_info(device, info); }
IDirect3DPixelShader9::~IDirect3DPixelShader9() { free_shader_info(device, info); }

HRESULT IDirect3DDevice9Ex::SetVertexShader(IDirect3DVertexShader9* shader) {
  // Only the choice is recorded; prepare_draw finds or links the program for the pair, so setting
  // one shader before the other costs no link.
  hold(state->vs, shader);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = state->vs;
  // The caller receives a reference of its own and has to release it.
  if (*shader) (*shader)->AddRef();
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetPixelShader(IDirect3DPixelShader9* shader) {
  hold(state->ps, shader);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = state->ps;
  if (*shader) (*shader)->AddRef();
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  // The registers belong to the device, not to a shader, so their values stay when another shader
  // is set.
  return set_constants(state->vsConsts, VS_CONSTANTS, state->vsConstsDirty, start, data, count);
}

HRESULT IDirect3DDevice9Ex::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
  return get_constants(state->vsConsts, VS_CONSTANTS, start, data, count);
}

HRESULT IDirect3DDevice9Ex::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  return set_constants(state->psConsts, PS_CONSTANTS, state->psConstsDirty, start, data, count);
}

HRESULT IDirect3DDevice9Ex::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
  // Read from the copy in memory, so values not yet uploaded are seen and GL is not asked.
  return get_constants(state->psConsts, PS_CONSTANTS, start, data, count);
}
