// Colour conversions and mixing for scripts. Colours arrive as packed
// 0xAARRGGBB integers or as vectors (red, green, blue, alpha).
#include "colorConvert.h"
#include "misc/qy_color.h"
#include "scriptApiParts.h"
#include "squirrel/sqbind.h"

using sqbind::bindFunction;

namespace {

// A colour argument read as a vector: an integer by its bytes / 255, anything
// else as the binding converts vectors.
struct ColorVec {
  __m128 v;
};

// Four characters, zero bytes included.
struct FourChars {
  char c[4];
};

}  // namespace

template <>
struct sqbind::Conv<ColorVec> {
  static ColorVec get(SQVM* vm, int idx) {
    if (sq_gettype(vm, idx) == OT_INTEGER) return {color_to_vec4(get_color(vm, idx))};
    return {vec4_from_value(vm, idx)};
  }
};

template <>
struct sqbind::Conv<FourChars> {
  static void push(SQVM* vm, const FourChars& s) { sq_pushstring(vm, s.c, 4); }
};

namespace {

__m128 lerpcolor(ColorVec c1, ColorVec c2, float t) { return c1.v + (c2.v - c1.v) * t; }

__m128 mix3colors(ColorVec c1, float w1, ColorVec c2, float w2, ColorVec c3, float w3) {
  return c1.v * w1 + c2.v * w2 + c3.v * w3;
}

__m128 mix4colors(ColorVec c1, float w1, ColorVec c2, float w2, ColorVec c3, float w3, ColorVec c4, float w4) {
  return c1.v * w1 + c2.v * w2 + c3.v * w3 + c4.v * w4;
}

int tocolor(D3dColor c) { return int(c.u); }

int make4c(const char* text) {
  uint32_t code = 0;
  for (int i = 0; i < 4 && text[i]; i++) code |= uint32_t(uint8_t(text[i])) << (8 * i);
  return int(code);
}

FourChars str4c(int n) {
  FourChars s;
  for (int i = 0; i < 4; i++) s.c[i] = char(uint32_t(n) >> (8 * i));
  return s;
}

}  // namespace

void bind_script_colors(SQVM* vm) {
  bindFunction(vm, &lerpcolor, "lerpcolor");
  bindFunction(vm, &lch2rgba, "lch2rgba");
  bindFunction(vm, &hsv2rgba, "hsv2rgba");
  bindFunction(vm, &mix3colors, "mix3colors");
  bindFunction(vm, &mix4colors, "mix4colors");
  bindFunction(vm, &tocolor, "tocolor");
  bindFunction(vm, &make4c, "MAKE4C");
  bindFunction(vm, &str4c, "STR4C");
}
