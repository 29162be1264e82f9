// Second half of the shader compiler: SPIR-V through SPIRV-Cross to the GLSL
// blob of shader_blob.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends the blob bytes to out; on failure appends the reason to log.
bool spirv_to_glsl_blob(const std::vector<uint32_t>& spirv, bool pixel, std::vector<uint8_t>& out, std::string& log);
