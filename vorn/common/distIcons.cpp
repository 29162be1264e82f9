// A set of named distance-field icons in one atlas. An icon is drawn as one
// quad, scaled and rotated about its anchor, with five colours that the icon
// shader mixes by the distance field.
#include <physfs.h>

#include <algorithm>
#include <cstring>

#include "distDescriptor.h"
#include "distFont.h"
#include "misc/qy_heap.h"
#include "textures.h"

namespace {

// Nine fields in file order: a quoted name of 1 to 255 characters, then orgW, orgH, u, v, width,
// height, xoffset and yoffset.
const char kIconFormat[] = "icon \"%255[^\"]\" %f %f %f %f %f %f %f %f";

// The copy comes from dlmalloc, so clear has to give it back with dlfree.
char* heap_copy(const char* s) {
  size_t n = strlen(s) + 1;
  char* p = static_cast<char*>(dlmalloc(n));
  memcpy(p, s, n);
  return p;
}

}  // namespace

DistIcons::~DistIcons() { clear(); }

// Leaves an empty set that can be loaded or cleared again, since both pointers are nulled. Icon
// names are freed by hand because DistIcon has no destructor.
void DistIcons::clear() {
  delete state;
  state = nullptr;
  if (atlas) free_texture(atlas);
  atlas = nullptr;
  for (DistIcon& i : icons) dlfree(i.name);
  icons.clear();
}

// The old set is dropped once the new descriptor is open, so a missing file leaves it in place. A
// failure after that returns false with the set partly filled and without an atlas.
bool DistIcons::load(const char* path) {
  DescriptorReader in(open_dist_descriptor(path));
  if (!in.isOpen()) return false;
  clear();
  char file[256], texName[260], name[256];
  int width = 0, height = 0, n = 0;
  if (!in.line(4, "info file=\"%255[^\"]\" scaleW=%d scaleH=%d spread=%d", file, &width, &height, &spread))
    return false;
  invScaleW = 1.0f / float(width);
  invScaleH = 1.0f / float(height);
  // The longest name, 255 characters, plus ".dds" and the NUL fills the 260 bytes exactly.
  sformat(texName, "%s.dds", file);
  if (!in.count("icons count=%d", kIconFormat, n)) return false;
  icons.reserve(n);
  for (int i = 0; i < n; i++) {
    DistIcon d{};
    if (!in.line(9, kIconFormat, name, &d.orgW, &d.orgH, &d.u, &d.v, &d.width, &d.height, &d.xoffset,
                 &d.yoffset))
      return false;
    // Positions are atlas pixels in the descriptor: u 128 in an atlas 512 wide becomes 0.25. Width
    // and height stay in pixels, as renderIcon needs them for both the quad and the texture box.
    d.u *= invScaleW;
    d.v *= invScaleH;
    d.name = heap_copy(name);
    icons.push(d);
  }
  atlas = get_dist_texture(texName);
  if (!atlas) return false;
  if (state)
    state->texture = atlas;
  else if (dist_icon_shader)
    state = new DistFontBatchState(dist_icon_shader, dist_icon_vdecl, int(sizeof(DistIconVertex)), atlas);
  return true;
}

// Linear and case-sensitive; the first of two equal names wins. The -1 for an unknown name can be
// passed on: renderIcon draws nothing for it and the size getters return 0.
int DistIcons::getIconId(const char* name) const {
  for (int i = 0; i < icons.size(); i++)
    if (strcmp(icons[i].name, name) == 0) return i;
  return -1;
}

float DistIcons::getOrgW(int icon) const { return icon >= 0 && icon < icons.size() ? icons[icon].orgW : 0; }
float DistIcons::getOrgH(int icon) const { return icon >= 0 && icon < icons.size() ? icons[icon].orgH : 0; }

void DistIcons::renderIcon(RenderBatch& batch, const float pos[4], float size, int icon, float p1, float p2,
                           float p3, float p4, D3dColor c1, D3dColor c2, D3dColor c3, D3dColor c4, D3dColor c5,
                           BaseRenderBatchState* batchState) const {
  if (icon < 0 || icon >= icons.size()) return;
  const DistIcon& d = icons[icon];
  // A shift of 0.5 means none. With an atlas 512 wide and p2 = 2, red is 0.5 - 64 / 512 = 0.375.
  D3dColor params = pack_dist_params(0.5f - invScaleW * p2 * 32, 0.5f - invScaleH * p3 * 32, p1, p4,
                                     float(spread) * size);
  // The box is relative to the anchor, and a positive yoffset raises it: yoffset 10, height 16 and
  // size 2 span y from -20 to 12.
  float lx[2] = {d.xoffset * size, (d.xoffset + d.width) * size};
  float ly[2] = {-d.yoffset * size, (d.height - d.yoffset) * size};
  float x[4], y[4];  // corners (0,0), (1,0), (1,1), (0,1) of the local box
  for (int i = 0; i < 4; i++) {
    float cx = lx[(i == 1 || i == 2)], cy = ly[i >= 2];
    // As y points down, cosine 0 and sine 1 turn the icon a quarter clockwise on screen.
    x[i] = pos[0] + cx * pos[2] - cy * pos[3];
    y[i] = pos[1] + cx * pos[3] + cy * pos[2];
  }
  // After rotation any corner may be the outermost, so the bounds are taken over all four.
  float s = float(spread);
  BatchRect r{*std::min_element(x, x + 4) - s, *std::min_element(y, y + 4) - s, *std::max_element(x, x + 4) + s,
              *std::max_element(y, y + 4) + s};
  auto* v = static_cast<DistIconVertex*>(
      batch.add(batchState ? batchState : state, r, 6 * int(sizeof(DistIconVertex)), 2));
  float u0 = d.u, v0 = d.v, u1 = d.u + d.width * invScaleW, v1 = d.v + d.height * invScaleH;
  auto vert = [&](int i, float u, float t) { return DistIconVertex{x[i], y[i], c1, params, u, t, c2, c3, c4, c5}; };
  v[0] = vert(0, u0, v0);
  v[1] = vert(1, u1, v0);
  v[2] = vert(2, u1, v1);
  v[3] = vert(0, u0, v0);
  v[4] = vert(2, u1, v1);
  v[5] = vert(3, u0, v1);
}
