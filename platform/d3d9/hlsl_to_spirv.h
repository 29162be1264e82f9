// First half of the shader compiler: HLSL through glslang's HLSL front end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3dcompiler.h"

struct HlslSource {
  const char* text;
  size_t size;
  const char* name;
  const D3D_SHADER_MACRO* defines;
  ID3DInclude* include;
  const char* entry;
  bool pixel;
};

// Appends glslang's messages (with file and line) to log; false on errors.
bool hlsl_to_spirv(const HlslSource& src, std::vector<uint32_t>& spirv, std::string& log);
