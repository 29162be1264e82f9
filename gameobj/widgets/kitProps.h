// What the module's widgets make of the property ids the runtime leaves open.
// Sizes are layout units (a thousandth of the screen height) unless noted;
// every default is the runtime's.
#pragma once

#include "guiProperty.h"

enum KitProp : int {
  KP_BACKGROUND = 2,     // colour of the widget's box
  KP_EDGE = 3,           // edge softness in pixels (at least half a pixel)
  KP_RADIUS_TL = 5,      // corner radii, top-left, top-right, bottom-right, bottom-left
  KP_RADIUS_TR = 6,
  KP_RADIUS_BR = 7,
  KP_RADIUS_BL = 8,
  KP_ACCENT = 9,         // check mark, radio dot, slider fill
  KP_TEXT_SIZE = 10,
  KP_TEXT_COLOUR = 11,
  KP_SHADOW_DX = 13,     // the box's shadow or glow: offset, growth, fade
  KP_SHADOW_DY = 14,
  KP_SHADOW_GROW = 15,
  KP_SHADOW_FADE = 16,
  KP_SHADOW_COLOUR = 17,  // alpha 0: no shadow
  KP_PADDING = 19,        // left, top, right, bottom
  KP_GAP = 21,            // between the children of a stacking panel
  KP_OPACITY = 33,        // percent
  KP_ZOOM = 34,           // the box drawn scaled about its centre
};

// The kit's ids with the type it reads them as, which must be the runtime's.
struct KitPropInfo {
  int id;
  GuiPropKind kind;
};
enum : int { NUM_KIT_PROPS = 18 };
extern const KitPropInfo kit_props[NUM_KIT_PROPS];
