// The floor under renderBuildings' calling-thread CPU: the same instanced
// draws as building_tiles_bench makes, in bare GL 4.5 without the Direct3D
// layer, the writer or the instance chains. The same 52,748 cells (same
// generator and seed) give each of the ten renderers (five tiles, plain and
// mirrored) its instances; each renderer's 24-byte records go into 64 KB
// streaming buffers (four in turn, as the writer's), one instanced draw of the
// tile's mesh (20 vertices and 10 triangles, 40 and 20 for the corner) per
// buffer, at 320 x 180. As in that benchmark no view is set, so every vertex
// lands on the clip origin and nothing reaches the rasterizer: what remains
// is the vertex work the GL does on the calling thread.
//
// Per 10,000 instances, medians of the frames, calling-thread CPU, against a
// memcpy of the records' bytes in the same run:
//   uploads only      the records into the buffers (orphan + sub-data), no draw
//   minimal shader    the draws with a vertex shader that reads only the cell
//   tile-like shader  the draws with the tile shader's inputs, height fetch and outputs
// If the minimal shader alone is far above 3x the copy, no layer above this
// GL can bring the draw within 3x of it.
#include <SDL2/SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl.h"
#include "misc/qy_random.h"

namespace {

constexpr int kWidth = 320, kHeight = 180, kBufferBytes = 0x10000, kBuffers = 4, kFrames = 41;
constexpr int kTiles = 5, kRecord = 24, kPerBuffer = kBufferBytes / kRecord;

const char minimal_vs[] = R"(#version 450
layout(location = 4) in vec2 cell;
uniform mat4 glob_tm;
void main() { gl_Position = glob_tm * vec4(cell.x, 0, cell.y, 1); })";

// The tile shader's work without the engine's includes: both streams' inputs,
// the flips, a height fetch, the clip position and the five outputs.
const char tile_vs[] = R"(#version 450
layout(location = 0) in vec3 p;
layout(location = 1) in vec3 n;
layout(location = 2) in vec2 uv;
layout(location = 3) in float side;
layout(location = 4) in vec2 cell;
layout(location = 5) in vec4 flips;
layout(location = 6) in vec4 top;
layout(location = 7) in vec4 wall;
uniform mat4 glob_tm;
uniform vec4 consts;  // 1/512, 1/512, atlas width, height
uniform vec3 camera;
layout(binding = 0) uniform sampler2D heights;
out vec4 o_uv;
out vec4 o_rect;
out vec3 o_normal;
out vec2 o_misc;
out vec3 o_to_cam;
vec3 flip(vec3 v) {
  if (flips.r > 0.5) v.xz = v.zx;
  if (flips.b > 0.5) v.x = -v.x;
  if (flips.g > 0.5) v.z = -v.z;
  return v;
}
void main() {
  vec3 local = flip(p - vec3(0.5, 0, 0.5)) + vec3(0.5, 0, 0.5);
  float ground = textureLod(heights, (cell + 0.5) * consts.xy, 0).x;
  vec3 w = vec3(cell.x + local.x, ground + local.y, cell.y + local.z);
  gl_Position = glob_tm * vec4(w, 1);
  o_uv = vec4(uv, 0, 0);
  o_rect = (side > 0.5 ? wall : top) / consts.zwzw;
  o_normal = flip(n);
  o_misc = vec2(gl_Position.w / 4096, 1);
  o_to_cam = w - camera;
})";

const char flat_fs[] = R"(#version 450
out vec4 colour;
void main() { colour = vec4(1); })";

double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

GLuint make_program(const char* vs) {
  GLuint p = glCreateProgram();
  for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, flat_fs}}) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    glAttachShader(p, s);
    glDeleteShader(s);
  }
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) abort();
  return p;
}

// The tile generator's box: five quads of four vertices (36 bytes each).
struct Mesh {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  GLuint vb = 0, ib = 0;

  void box() {
    for (int q = 0; q < 5; q++) {
      auto base = uint16_t(vertices.size() / 9);
      for (int v = 0; v < 4; v++) {
        float x = float(v == 1 || v == 2), y = float(q == 0 || v >= 2), z = float(q != 0 && v >= 2);
        vertices.insert(vertices.end(), {x, y, z, 0, 1, 0, x, y, float(q != 0)});
      }
      for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(base + i));
    }
  }
  void upload() {
    glCreateBuffers(1, &vb);
    glNamedBufferStorage(vb, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), 0);
    glCreateBuffers(1, &ib);
    glNamedBufferStorage(ib, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), 0);
  }
};

struct Floor {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  Mesh meshes[kTiles];
  GLuint vao = 0, streams[kBuffers] = {}, heights = 0, minimal = 0, tile = 0;
  int next = 0;
  std::vector<uint8_t> chains[2 * kTiles];  // tile t plain at 2t, mirrored at 2t + 1

  void open();
  void close();
  double frame(GLuint program);
};

// The cells and records as building_tiles_bench makes them: the 64 x 64 near
// square and the rest of the 130-cell disc around cell (256, 256).
void fill_chains(std::vector<uint8_t> (&chains)[2 * kTiles]) {
  uint64_t seed = 11;
  for (int j = 0; j < 255; j++)
    for (int c = 0; c < 255; c++) {
      bool near = j >= 95 && j <= 158 && c >= 95 && c <= 158;
      if (!near && (2 * j - 255) * (2 * j - 255) + (2 * c - 255) * (2 * c - 255) > 67600) continue;
      uint32_t word = uint32_t(RndGen::range(seed, 0, 7)) | uint32_t(RndGen::range(seed, 1, 5)) << 3 |
                      uint32_t(RndGen::range(seed, 0, 127)) << 10 | uint32_t(RndGen::range(seed, 0, 127)) << 17;
      int tile = int(word >> 3 & 127) - 1, mirrored = int((word ^ word >> 1 ^ word >> 2) & 1);
      int16_t rec[12] = {int16_t(128 + c), int16_t(128 + j), int16_t(word & 7), 0};
      for (int k = 4; k < 12; k++) rec[k] = int16_t(word >> (k & 7));
      const auto* bytes = reinterpret_cast<const uint8_t*>(rec);
      chains[2 * tile + mirrored].insert(chains[2 * tile + mirrored].end(), bytes, bytes + kRecord);
    }
}

void Floor::open() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) abort();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  window = SDL_CreateWindow("floor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window || !(context = SDL_GL_CreateContext(window))) abort();
  // Sorted by name as the loader sorts them: block, corner (two boxes), roof slope, tower, wall.
  for (int t = 0; t < kTiles; t++) {
    meshes[t].box();
    if (t == 1) meshes[t].box();
    meshes[t].upload();
  }
  glCreateBuffers(kBuffers, streams);
  for (GLuint b : streams) glNamedBufferData(b, kBufferBytes, nullptr, GL_DYNAMIC_DRAW);
  glCreateVertexArrays(1, &vao);
  const struct {
    GLuint binding, size, offset;
    GLenum type;
    bool normalized;
  } attribs[] = {{0, 3, 0, GL_FLOAT, false},         {0, 3, 12, GL_FLOAT, false},        {0, 2, 24, GL_FLOAT, false},
                 {0, 1, 32, GL_FLOAT, false},        {1, 2, 0, GL_SHORT, false},         {1, 4, 4, GL_UNSIGNED_BYTE, true},
                 {1, 4, 8, GL_SHORT, false},         {1, 4, 16, GL_SHORT, false}};
  for (GLuint i = 0; i < 8; i++) {
    glVertexArrayAttribFormat(vao, i, GLint(attribs[i].size), attribs[i].type, attribs[i].normalized, attribs[i].offset);
    glVertexArrayAttribBinding(vao, i, attribs[i].binding);
    glEnableVertexArrayAttrib(vao, i);
  }
  glVertexArrayBindingDivisor(vao, 1, 1);
  glBindVertexArray(vao);
  glCreateTextures(GL_TEXTURE_2D, 1, &heights);
  glTextureStorage2D(heights, 1, GL_R32F, 512, 512);
  glBindTextureUnit(0, heights);
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  minimal = make_program(minimal_vs);
  tile = make_program(tile_vs);
  fill_chains(chains);
}

void Floor::close() {
  glDeleteProgram(minimal);
  glDeleteProgram(tile);
  glDeleteBuffers(kBuffers, streams);
  for (Mesh& m : meshes) glDeleteBuffers(1, &m.vb), glDeleteBuffers(1, &m.ib);
  glDeleteTextures(1, &heights);
  glDeleteVertexArrays(1, &vao);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// One frame's buffers and draws (program 0: the uploads alone); the calling
// thread's CPU in ms. The GL finishes outside the timing.
double Floor::frame(GLuint program) {
  if (program) glUseProgram(program);
  double c0 = cpu_ms();
  for (int r = 0; r < 2 * kTiles; r++) {
    const Mesh& m = meshes[r / 2];
    glVertexArrayVertexBuffer(vao, 0, m.vb, 0, 36);
    glVertexArrayElementBuffer(vao, m.ib);
    glCullFace(r % 2 ? GL_FRONT : GL_BACK);
    int records = int(chains[r].size()) / kRecord;
    for (int at = 0; at < records; at += kPerBuffer) {
      int k = std::min(kPerBuffer, records - at);
      GLuint b = streams[next];
      next = (next + 1) % kBuffers;
      glInvalidateBufferData(b);
      glNamedBufferSubData(b, 0, GLsizeiptr(k) * kRecord, chains[r].data() + size_t(at) * kRecord);
      if (!program) continue;
      glVertexArrayVertexBuffer(vao, 1, b, 0, kRecord);
      glDrawElementsInstanced(GL_TRIANGLES, GLsizei(m.indices.size()), GL_UNSIGNED_SHORT, nullptr, k);
    }
  }
  double ms = cpu_ms() - c0;
  glFinish();
  return ms;
}

}  // namespace

int main() {
  Floor f;
  f.open();
  size_t bytes = 0;
  for (const auto& c : f.chains) bytes += c.size();
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  std::vector<double> copy, uploads, minimal, tile;
  for (int i = 0; i < kFrames; i++) {
    memcpy(src.data(), dst.data(), bytes);  // both warm, as the building bench's copy of records just appended
    double c0 = cpu_ms();
    memcpy(dst.data(), src.data(), bytes);
    copy.push_back(cpu_ms() - c0);
    uploads.push_back(f.frame(0));
    minimal.push_back(f.frame(f.minimal));
    tile.push_back(f.frame(f.tile));
  }
  double per = 10000.0 / double(bytes / kRecord), anchor = median(copy) * per;
  printf("%zu instances in bare GL, medians of %d frames, calling-thread CPU per 10,000 instances:\n",
         bytes / kRecord, kFrames);
  printf("  memcpy of the records %8.3f ms\n", anchor);
  for (auto [name, v] : {std::pair{"uploads only    ", &uploads}, std::pair{"minimal shader  ", &minimal},
                         std::pair{"tile-like shader", &tile}})
    printf("  %s      %8.3f ms   ratio %.1f to the copy (goal for the whole draw <= 3)\n", name, median(*v) * per,
           median(*v) * per / anchor);
  f.close();
  return 0;
}
