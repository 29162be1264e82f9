/*
 * Serialises a mesh into one byte string and saves it. The body is built first because its size
 * precedes it in the file. Numbers are copied in the host's byte order, and the texture and
 * element counts take one byte each.
 */
#include "r3dWriter.h"

#include <fstream>

namespace {

constexpr uint32_t VERSION = 0x14030200;

void put_u32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// The length byte leaves out the closing zero: "ab" becomes 2, 'a', 'b', 0.
void put_name(std::string& s, const std::string& n) {
  s += char(n.size());
  s += n;
  s += '\0';
}

}  // namespace

std::string r3d_bytes(const R3dMesh& m) {
  std::string body;
  put_name(body, m.shader);
  put_name(body, m.renderClass);
  body += char(m.textures.size());
  for (const std::string& t : m.textures) put_name(body, t);
  body += char(0);  // no records
  body.append(reinterpret_cast<const char*>(m.bounds), 16);
  body += char(m.elements.size());
  for (const R3dElement& e : m.elements) {
    body.append(reinterpret_cast<const char*>(&e.offset), 2);
    body += char(e.stream), body += char(e.type), body += char(e.usage), body += char(e.usageIndex);
  }
  put_u32(body, uint32_t(m.stride));
  // Derived from the byte count, so stride must not be zero: 144 bytes at stride 36 give 4
  // vertices.
  put_u32(body, uint32_t(m.vertices.size() / size_t(m.stride)));
  put_u32(body, uint32_t(m.indices.size() / 3));
  body.append(reinterpret_cast<const char*>(m.vertices.data()), m.vertices.size());
  body.append(reinterpret_cast<const char*>(m.indices.data()), 2 * m.indices.size());
  std::string file;
  put_u32(file, VERSION);
  put_u32(file, uint32_t(body.size()));
  return file + body;
}

bool write_r3d(const char* path, const R3dMesh& m) {
  std::ofstream out(path, std::ios::binary);
  out << r3d_bytes(m);
  return bool(out);
}
