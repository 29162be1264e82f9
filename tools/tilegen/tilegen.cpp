// Writes the sample building tiles into "<folder>/btiles": seven tile meshes of
// class "Building" (flat, block, wall, roof, roof slope, corner, tower) drawn with
// "building.sh", and their textures (tileTextures.cpp) as PNG files.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "r3dWriter.h"
#include "tileTextures.h"

namespace {

struct V3 {
  float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Vertex: position, normal, texture repeats, 0 top / 1 side.
struct TileVertex {
  V3 pos, normal;
  float u, v, side;
};
static_assert(sizeof(TileVertex) == 36);

// How far a tile's sides reach below its cell's ground: a slope of 45 degrees.
constexpr float SKIRT = 1;

struct TileBuilder {
  R3dMesh mesh;

  TileBuilder() {
    mesh.shader = "building.sh";
    mesh.renderClass = "Building";
    mesh.elements = {{0, 0, 3, 0, 0}, {12, 0, 3, 1, 0}, {24, 0, 2, 3, 0}, {32, 0, 1, 3, 1}};
    mesh.stride = sizeof(TileVertex);
    mesh.bounds[0] = mesh.bounds[2] = 0.5f;
  }

  void vertex(const TileVertex& v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    mesh.vertices.insert(mesh.vertices.end(), p, p + sizeof v);
    float r = std::sqrt((v.pos.x - 0.5f) * (v.pos.x - 0.5f) + v.pos.y * v.pos.y + (v.pos.z - 0.5f) * (v.pos.z - 0.5f));
    mesh.bounds[3] = std::fmax(mesh.bounds[3], r);
  }

  // Corners in order around the face; wound clockwise seen from outside
  // (left-handed), whichever way they were given. Repeats follow the extent.
  void quad(V3 a, V3 b, V3 c, V3 d, V3 n, bool side) {
    uint16_t base = uint16_t(mesh.vertices.size() / sizeof(TileVertex));
    V3 corners[4] = {a, b, c, d};
    float su = std::sqrt(dot(b - a, b - a)), sv = std::sqrt(dot(d - a, d - a));
    const float uv[4][2] = {{0, 0}, {su, 0}, {su, sv}, {0, sv}};
    for (int i = 0; i < 4; i++) vertex({corners[i], n, uv[i][0], uv[i][1], side ? 1.0f : 0.0f});
    bool flip = dot(cross(b - a, c - a), n) < 0;
    const uint16_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
    for (uint16_t i : order[flip]) mesh.indices.push_back(uint16_t(base + i));
  }

  // A box over [x0, x1] x [z0, z1] from below the ground to y0 at z0 and y1
  // at z1. A tile stands level at its cell's height while the land beside it
  // slopes: its sides reach SKIRT below, so no sky shows between them.
  void box(float x0, float z0, float x1, float z1, float y0, float y1) {
    const float b = -SKIRT;
    float run = z1 - z0, rise = y1 - y0, l = std::sqrt(run * run + rise * rise);
    quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, run / l, -rise / l}, false);
    quad({x0, b, z0}, {x1, b, z0}, {x1, y0, z0}, {x0, y0, z0}, {0, 0, -1}, true);
    quad({x1, b, z1}, {x0, b, z1}, {x0, y1, z1}, {x1, y1, z1}, {0, 0, 1}, true);
    quad({x0, b, z1}, {x0, b, z0}, {x0, y0, z0}, {x0, y1, z1}, {-1, 0, 0}, true);
    quad({x1, b, z0}, {x1, b, z1}, {x1, y1, z1}, {x1, y0, z0}, {1, 0, 0}, true);
  }
};

struct Tile {
  const char* name;
  void (*build)(TileBuilder&);
};

// A building cell is not drawn as land, so a tile that covers only part of
// its cell stands on a floor: the sky would show through the ground beside it.
void floor(TileBuilder& b) { b.box(0, 0, 1, 1, 0.05f, 0.05f); }

// "flat" and "floor" are also what a scheme's unknown tile and texture fall back to.
const Tile tiles[] = {
    {"flat", floor},
    {"block", [](TileBuilder& b) { b.box(0, 0, 1, 1, 1, 1); }},
    {"wall",
     [](TileBuilder& b) {
       floor(b);
       b.box(0, 0.4f, 1, 0.6f, 1.5f, 1.5f);
     }},
    {"roof", [](TileBuilder& b) { b.box(0, 0, 1, 1, 1.5f, 2.1f); }},
    {"roof_slope", [](TileBuilder& b) { b.box(0, 0, 1, 1, 0.6f, 1.4f); }},
    {"corner",
     [](TileBuilder& b) {
       floor(b);
       b.box(0, 0.4f, 0.6f, 0.6f, 1.5f, 1.5f);
       b.box(0.4f, 0.6f, 0.6f, 1, 1.5f, 1.5f);
     }},
    {"tower",
     [](TileBuilder& b) {
       floor(b);
       b.box(0.2f, 0.2f, 0.8f, 0.8f, 3, 3);
     }},
};

bool write_texture(const std::string& dir, const TextureFile& t) {
  std::string bytes;
  for (int y = 0; y < t.h; y++)
    for (int x = 0; x < t.w; x++) {
      uint32_t c = t.pixel(x, y);
      bytes += char(c >> 16), bytes += char(c >> 8), bytes += char(c);
    }
  return stbi_write_png((dir + t.file).c_str(), t.w, t.h, 3, bytes.data(), t.w * 3) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tilegen FOLDER\n");
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/btiles/";
  std::filesystem::create_directories(dir);
  for (const Tile& t : tiles) {
    TileBuilder b;
    t.build(b);
    if (!write_r3d((dir + t.name + ".r3d").c_str(), b.mesh)) return fprintf(stderr, "can't write %s\n", t.name), 1;
  }
  for (const TextureFile& t : tile_textures())
    if (!write_texture(dir, t)) return fprintf(stderr, "can't write %s\n", t.file), 1;
  return 0;
}
