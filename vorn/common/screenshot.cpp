/*
 * Saves the front buffer as a PNG under shots. take_screenshot captures the pixels, picks a name
 * from the local time that is not taken yet, converts the pixels in place and writes the file. The
 * captured buffer stays in use until the PNG is written and is released only then.
 */
#include <physfs.h>

#include <cstring>
#include <ctime>

#include "d3d_device.h"
#include "imageFiles.h"
#include "misc/qy_fatal.h"
#include "misc/qy_streams.h"
#include "misc/qy_time.h"
#include "misc/qy_utils.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

bool write_png(const char* path, int width, int height, int components, const void* pixels, int pitch) {
  int len = 0;
  // The whole PNG is built in memory first. That block comes from stb's allocator, so it goes back
  // through STBIW_FREE whether or not the write succeeded.
  unsigned char* png =
      stbi_write_png_to_mem(static_cast<const unsigned char*>(pixels), pitch, width, height, components, &len);
  if (!png) return false;
  bool ok = write_whole_file(path, png, len);
  STBIW_FREE(png);
  return ok;
}

// A null t, which localtime_r returns on failure, gives the fixed name. Otherwise year and month
// are shifted, since tm counts years from 1900 and months from 0: tm_year 100 and tm_mon 0 print
// as 2000_01.
TempString<64> screenshot_name(const struct tm* t) {
  TempString<64> name("shots/shot.png");
  if (t)
    snprintf(name.buf, sizeof name.buf, "shots/shot%4u_%02u_%02u_%02u_%02u_%02u.png", unsigned(t->tm_year + 1900),
             unsigned(t->tm_mon + 1), unsigned(t->tm_mday), unsigned(t->tm_hour), unsigned(t->tm_min),
             unsigned(t->tm_sec));
  return name;
}

TempString<64> unused_screenshot_name(const char* name) {
  TempString<64> free(name);
  const char* dot = strrchr(name, '.');
  // The number goes in front of the extension: for "shots/shot.png" stem is 10, and the first try
  // is "shots/shot_2.png". Each try starts from name again, so suffixes don't pile up.
  int stem = dot ? int(dot - name) : int(strlen(name));
  for (int n = 2; n <= 99 && PHYSFS_exists(free.buf); n++)
    snprintf(free.buf, sizeof free.buf, "%.*s_%d%s", stem, name, n, name + stem);
  return free;
}

void screenshot_to_rgba(uint8_t* rows, int width, int height, int pitch) {
  for (int y = 0; y < height; y++)
    for (uint8_t *p = rows + size_t(y) * size_t(pitch), *end = p + width * 4; p < end; p += 4) {
      // Bytes 10 20 30 0 become 30 20 10 255. A second call on the same pixels would swap red and
      // blue back.
      uint8_t b = p[0];
      p[0] = p[2], p[2] = b, p[3] = 255;
    }
}

void take_screenshot() {
  int64_t start = get_ref_time();
  debug("screenshot...");
  int width = 0, height = 0, pitch = 0;
  uint8_t* pixels = capture_front_buffer(width, height, pitch);
  if (!pixels) return;
  time_t now = time(nullptr);
  struct tm local;
  PHYSFS_mkdir("shots");
  TempString<64> name = unused_screenshot_name(screenshot_name(localtime_r(&now, &local)).buf);
  screenshot_to_rgba(pixels, width, height, pitch);
  bool ok = write_png(name.buf, width, height, 4, pixels, pitch);
  release_front_buffer_capture();
  if (!ok)
    debug("failed to save screenshot to '%s'", name.buf);
  else
    debug("screenshot captured to '%s' in %d ms", name.buf, get_time_msec(get_ref_time() - start));
}
