// The brush list the points' brush bytes index. Apart from the atlas so that
// reading and writing clouds (and the build-time tools) need no device.
#include <strings.h>

#include "pcloudBrushes.h"

DynArray<String> brush_names;
int brush_tex_cells = 1;

int find_pcloud_brush(const char* name, int def) {
  for (int i = 0; i < brush_names.size(); i++)
    if (strcasecmp(brush_names[i], name) == 0) return i;
  return def;
}
