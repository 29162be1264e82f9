// The compiled shader form that D3DCompile returns and Create*Shader accepts:
// a fixed header, the vertex input semantics (location i reads the declaration
// element of usage/index inputs[i]), then NUL-terminated GLSL. Engines cache it
// as they would Direct3D byte code, so loading it needs no compiler.
#pragma once

#include <cstdint>

enum : uint32_t {
  SHADER_BLOB_MAGIC = 0x31535951,  // "QYS1"
  SHADER_BLOB_MAX_BYTES = 1u << 22,
  SHADER_MAX_INPUTS = 16,
};

enum ShaderStage : uint32_t { SHADER_VERTEX = 0, SHADER_PIXEL = 1 };

struct ShaderBlobHeader {
  uint32_t magic;
  uint32_t totalBytes;  // header and GLSL text with its NUL
  uint32_t stage;
  uint32_t constBytes;  // bytes of the constant block the shader reads (0: none)
  uint32_t numInputs;
  uint8_t inputUsage[SHADER_MAX_INPUTS];
  uint8_t inputIndex[SHADER_MAX_INPUTS];
  uint32_t glslBytes;
};

// The header of a well-formed blob, or null: wrong magic, sizes that disagree or
// exceed the limit, or GLSL text not ending in NUL.
const ShaderBlobHeader* check_shader_blob(const void* data);
inline const char* shader_blob_glsl(const ShaderBlobHeader* h) { return reinterpret_cast<const char*>(h + 1); }
