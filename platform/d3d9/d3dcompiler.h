// The HLSL compiler entry points, shaped like "d3dcompiler_47.dll": shader model
// 3 HLSL goes through glslang's HLSL front end (DirectX 9 compatibility mode) to
// SPIR-V and through SPIRV-Cross to GLSL 4.50; the returned "byte code" is that
// GLSL in the blob form of shader_blob.h.
#pragma once

#include <cstddef>

#include "d3d9_types.h"

class ID3DBlob {
 public:
  void* GetBufferPointer() { return data; }
  size_t GetBufferSize() { return size; }
  ULONG AddRef() { return ++refCount; }
  ULONG Release();

  uint8_t* data = nullptr;
  size_t size = 0;
  ULONG refCount = 1;
};

// A blob holding a copy of the bytes.
ID3DBlob* make_blob(const void* data, size_t size);

enum D3D_INCLUDE_TYPE : uint32_t { D3D_INCLUDE_LOCAL = 0, D3D_INCLUDE_SYSTEM = 1 };

class ID3DInclude {
 public:
  virtual HRESULT Open(D3D_INCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                       UINT* bytes) = 0;
  virtual HRESULT Close(const void* data) = 0;

 protected:
  ~ID3DInclude() = default;
};

// Includes are opened as files relative to the including source's folder.
#define D3D_COMPILE_STANDARD_FILE_INCLUDE (reinterpret_cast<ID3DInclude*>(uintptr_t(1)))

struct D3D_SHADER_MACRO {
  const char* Name;  // null ends the list
  const char* Definition;
};

enum : UINT {
  D3DCOMPILE_DEBUG = 0x1,
  D3DCOMPILE_SKIP_OPTIMIZATION = 0x4,
  D3DCOMPILE_PACK_MATRIX_ROW_MAJOR = 0x8,
  D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR = 0x10,
  D3DCOMPILE_OPTIMIZATION_LEVEL3 = 0x8000,
  D3DCOMPILE_WARNINGS_ARE_ERRORS = 0x40000,
};

// Profiles "vs_2_0".."vs_3_0" and "ps_2_0".."ps_3_0". Errors and warnings come
// back in *errors as "file:line: message" lines; a failure returns E_FAIL.
HRESULT D3DCompile(const void* source, size_t sourceSize, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, const char* entryPoint, const char* target, UINT flags1, UINT flags2,
                   ID3DBlob** code, ID3DBlob** errors);

// A listing of a compiled blob: comment lines (stage, constant bytes, inputs,
// "// approximately N instruction slots used") followed by the GLSL.
HRESULT D3DDisassemble(const void* data, size_t size, UINT flags, const char* comments, ID3DBlob** disassembly);
