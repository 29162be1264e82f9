#include "pngFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Before any engine header: stb's helpers share names with the math library.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// A short write (a full disk, a file size limit) is retried for the rest, so
// that its error, not a silent truncation, ends the write.
bool write_all(int fd, const unsigned char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n, len -= size_t(n);
  }
  return true;
}

}  // namespace

std::string write_rgb_png(const std::string& path, int width, int height, const uint8_t* rgb) {
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(rgb, width * 3, width, height, 3, &len);
  if (!png) return "can't encode the image";
  // The mode the user's umask gives, as screenshots and saved games have.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && write_all(fd, png, size_t(len));
  int error = errno;
  if (fd >= 0 && close(fd) != 0 && ok) ok = false, error = errno;
  STBIW_FREE(png);
  return ok ? "" : strerror(error);
}
