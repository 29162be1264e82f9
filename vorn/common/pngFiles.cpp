/*
 * Reads a PNG from the virtual file system into 32-bit pixels, bottom row first. load_png opens
 * the file, hands libpng the callbacks defined here and lets decode do the reading and conversion.
 * A failure inside decode jumps back to load_png's setjmp, which returns false. PngReader holds
 * the handles, so each way out of load_png releases them.
 */
#include <physfs.h>
#include <png.h>

#include "imageFiles.h"
#include "misc/qy_fatal.h"
#include "misc/qy_streams.h"

namespace {

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PHYSFS_File* file = nullptr;

  // Also runs on a partly filled reader: info is passed only if it was made, and file is closed
  // only if it was opened. The rows that decode reads belong to info and go with it.
  ~PngReader() {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) PHYSFS_close(file);
  }
};

// Into the log instead of standard error; the jump back is libpng's.
void log_png_error(png_structp png, png_const_charp message) {
  debug("libpng error: %s", message);
  png_longjmp(png, 1);
}

void log_png_warning(png_structp, png_const_charp message) { debug("libpng warning: %s", message); }

void read_from_vfs(png_structp png, png_bytep out, size_t n) {
  auto* file = static_cast<PHYSFS_File*>(png_get_io_ptr(png));
  // A short read counts as a failure, so a truncated file is not decoded from leftover bytes in
  // out.
  if (PHYSFS_readBytes(file, out, n) != PHYSFS_sint64(n)) png_error(png, "error reading PNG file");
}

// Bytes arrive blue, green, red (, alpha): little-endian 0xAARRGGBB.
uint32_t pixel_of(const png_byte* p, int channels) {
  // Bytes 10 20 30 (hex) with 3 channels give 0xFF302010: without an alpha byte the pixel is
  // opaque.
  uint32_t a = channels == 4 ? p[3] : 0xFF;
  return a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Decodes inside libpng's error scope; libpng errors jump back to its caller.
void decode(png_structp png, png_infop info, int& width, int& height, DynArray<uint32_t>& pixels) {
  // Palette, gray and low-depth images come out as 8-bit RGB, or RGBA if they carry transparency.
  // 16-bit channels are not reduced, so the check below rejects them.
  png_read_png(png, info, PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_BGR |
                              PNG_TRANSFORM_GRAY_TO_RGB, nullptr);
  int depth = png_get_bit_depth(png, info), channels = png_get_channels(png, info);
  int type = png_get_color_type(png, info);
  bool rgba = type == PNG_COLOR_TYPE_RGBA && depth == 8 && channels == 4;
  bool rgb = type == PNG_COLOR_TYPE_RGB && depth == 8 && channels == 3;
  if (!rgba && !rgb) {
    debug("PNG bits: %d  channels: %d  color type: %d", depth, channels, type);
    png_error(png, "unsupported PNG image type");
  }
  width = int(png_get_image_width(png, info));
  height = int(png_get_image_height(png, info));
  png_bytepp rows = png_get_rows(png, info);
  pixels.resize(width * height);
  uint32_t* out = pixels.data;
  // libpng's rows run top down and out is filled bottom up: with height 2 and width 3, rows[1]
  // fills pixels 0 to 2 and rows[0] pixels 3 to 5.
  for (int y = height - 1; y >= 0; y--)
    for (int x = 0; x < width; x++) *out++ = pixel_of(rows[y] + x * channels, channels);
}

}  // namespace

bool load_png(const char* path, int& width, int& height, DynArray<uint32_t>& pixels) {
  PngReader r;
  r.file = PHYSFS_openRead(path);
  if (!r.file) return false;
  r.png = png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, log_png_error, log_png_warning);
  if (!r.png) return false;
  r.info = png_create_info_struct(r.png);
  if (!r.info) return false;
  png_set_user_limits(r.png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
  png_set_read_fn(r.png, r.file, read_from_vfs);
  // Has to come before decode, whose errors land here a second time with a nonzero value. The
  // outputs are then still as the caller passed them, since decode sets them only after its last
  // check.
  if (setjmp(png_jmpbuf(r.png))) return false;
  decode(r.png, r.info, width, height, pixels);
  return true;
}

bool read_file_to_array(const char* path, DynArray<char>& out) { return read_whole_file(path, out); }
