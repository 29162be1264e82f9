/*
 * Builds point clouds and brush images by formula. Both cloud makers follow one order: setup lays
 * out the channels and sizes the data for a known point count, a Writer fills the points one after
 * another, and add_nodes attaches the same two nodes. The tree takes its randomness from one
 * seeded state, so adding or reordering draws changes the points that follow. Brush images are
 * made apart from the clouds.
 */
#include "sampleTree.h"

#include <cmath>
#include <cstring>

#include "misc/qy_random.h"

const char* const sample_brush_names[4] = {"bark", "leaf", "moss", "stone"};

namespace {

// Clamps to -1..1 and maps to a byte: -1 gives 0, 0 gives 128 and 1 gives 255.
uint8_t unit_byte(float v) { return uint8_t(lrintf((v < -1 ? -1 : v > 1 ? 1 : v) * 127.5f + 127.5f)); }

uint32_t pack_normal(float x, float y, float z) {
  return uint32_t(unit_byte(x)) << 16 | uint32_t(unit_byte(y)) << 8 | unit_byte(z);
}

// Has no bounds check: callers must write exactly the count given to setup.
struct Writer {
  PointCloud& c;
  int next = 0;
  void point(float x, float y, float z, float nx, float ny, float nz, float size, uint32_t colour, uint8_t brush,
             uint8_t gloss, uint8_t glow) {
    int i = next++;
    float p[3] = {x, y, z};
    memcpy(c.rec(i) + c.posiCh, p, 12);
    c.writeU(i, c.normCh, pack_normal(nx, ny, nz));
    c.writeF(i, c.sizeCh, size);
    c.writeU(i, c.colrCh, colour);
    c.rec(i)[c.glowCh] = glow;
    c.rec(i)[c.glosCh] = gloss;
    c.rec(i)[c.brshCh] = brush;
  }
};

void setup(PointCloud& c, int n) {
  c.clear();
  c.addChannel(CH_posi, 12);
  c.addChannel(CH_norm, 4);
  c.addChannel(CH_size, 4);
  c.addChannel(CH_colr, 4);
  c.addChannel(CH_glow, 1);
  c.addChannel(CH_glos, 1);
  c.addChannel(CH_brsh, 1);
  // Writer relies on these offsets, so this follows the last addChannel; the resize below needs
  // the final stride.
  c.updateCommonChannelOffsets();
  c.numPoints = n;
  c.data.resize(n * c.stride);
}

// A direction evenly spread over the sphere: point i of n on a spiral.
void spiral(int i, int n, float& x, float& y, float& z) {
  // The half step keeps points off the poles: n = 4 gives y = 0.75, 0.25, -0.25, -0.75.
  y = 1 - 2 * (float(i) + 0.5f) / float(n);
  float r = sqrtf(1 - y * y), a = float(i) * 2.39996323f;
  x = r * cosf(a), z = r * sinf(a);
}

void add_nodes(PointCloud& c) {
  c.nodes.resize(2);
  PointCloud::FloatParam& s = c.nodes[0].floatParams.push();
  s.name = "sparsity";
  s.value = 1;
  c.nodes[1].name = "crown";
  c.nodes[1].parent = 0;
  c.nodes[1].matrix.r[3] = make_vec4(0, 4, 0, 1);
}

}  // namespace

void make_sample_tree(PointCloud& c, const SampleTreeSpec& spec) {
  setup(c, spec.trunkPoints + spec.clusters * spec.clusterPoints);
  Writer w{c};
  uint64_t rnd = spec.seed ? spec.seed : 1;
  for (int i = 0; i < spec.trunkPoints; i++) {
    // The trunk narrows from radius 0.35 at the ground to 0.182 at height 4.2.
    float h = RndGen::frand(rnd) * 4.2f, a = RndGen::frand(rnd) * 6.2831853f, r = 0.35f - h * 0.04f;
    w.point(r * cosf(a), h, r * sinf(a), cosf(a), 0, sinf(a), 0.12f, 0xFF5A3A1E, spec.barkBrush, 20, 0);
  }
  for (int k = 0; k < spec.clusters; k++) {
    float a = float(k) * 2.39996323f, d = (0.6f + 0.9f * RndGen::frand(rnd)) * spec.spread;
    float cx = d * cosf(a), cy = 3.8f + 1.6f * spec.spread * RndGen::frand(rnd), cz = d * sinf(a);
    float r = 0.7f + 0.4f * RndGen::frand(rnd);
    for (int i = 0; i < spec.clusterPoints; i++) {
      float x, y, z;
      spiral(i, spec.clusterPoints, x, y, z);
      // 0x60 plus at most 0x3F stays within a byte, so the shift by 8 can't reach the red bits.
      uint32_t green = 0x60 + (RndGen::next32(rnd) & 0x3F);
      uint8_t glow = i % 97 == 0 ? 180 : 0;
      w.point(cx + r * x, cy + r * y, cz + r * z, x, y, z, 0.14f, 0xFF203000 | green << 8, spec.leafBrush, 120, glow);
    }
  }
  add_nodes(c);
}

void make_sphere_shell(PointCloud& c, int n, float r) {
  setup(c, n);
  Writer w{c};
  for (int i = 0; i < n; i++) {
    float x, y, z;
    spiral(i, n, x, y, z);
    w.point(r * x, r * y, r * z, x, y, z, 0.05f, 0xFF808080, 0, 0, 0);
  }
  add_nodes(c);
}

// Stone: a round blot; bark: a blot with vertical grooves; leaf: an ellipse;
// moss: a ragged blot. Alpha is the grey value: 255 inside, falling to 0.
void make_brush_image(const char* name, int size, DynArray<uint8_t>& grey) {
  grey.resize(size * size);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      float u = (float(x) + 0.5f) / float(size) * 2 - 1, v = (float(y) + 0.5f) / float(size) * 2 - 1;
      float d = sqrtf(u * u + v * v);
      // Weighting u narrows the shape to about two thirds of its height.
      if (strcmp(name, "leaf") == 0) d = sqrtf(u * u * 2.2f + v * v);
      if (strcmp(name, "moss") == 0) d *= 1 + 0.15f * sinf(7 * atan2f(v, u));
      // The edge ramp: full up to d = 0.8, half at 0.925 and nothing from 1.05 on.
      float a = (1.05f - d) * 4;
      if (strcmp(name, "bark") == 0 && fmodf(fabsf(u) * 4, 1) < 0.2f) a *= 0.7f;
      grey[y * size + x] = uint8_t(lrintf((a < 0 ? 0 : a > 1 ? 1 : a) * 255));
    }
}
