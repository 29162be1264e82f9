/*
 * Validates compiled shader blobs by their header. shader_code_size first makes sure that the
 * memory holds the header and the size it claims, because check_shader_blob reads up to the last
 * byte of the text.
 */
#include "shader_blob.h"

#include "d3d9.h"

const ShaderBlobHeader* check_shader_blob(const void* data) {
  if (!data) return nullptr;
  auto* h = static_cast<const ShaderBlobHeader*>(data);
  if (h->magic != SHADER_BLOB_MAGIC || h->stage > SHADER_PIXEL || h->numInputs > SHADER_MAX_INPUTS) return nullptr;
  if (h->totalBytes > SHADER_BLOB_MAX_BYTES || h->glslBytes == 0) return nullptr;
  if (h->totalBytes != sizeof(ShaderBlobHeader) + h->glslBytes || h->constBytes > 256 * 16) return nullptr;
  // Needs the earlier tests: glslBytes is not zero, so the index stays inside the text.
  if (shader_blob_glsl(h)[h->glslBytes - 1] != 0) return nullptr;
  return h;
}

UINT shader_code_size(const void* code, size_t available) {
  if (!code || available < sizeof(ShaderBlobHeader)) return 0;
  if (static_cast<const ShaderBlobHeader*>(code)->totalBytes > available) return 0;
  const ShaderBlobHeader* h = check_shader_blob(code);
  return h ? h->totalBytes : 0;
}
