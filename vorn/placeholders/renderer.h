// What the platform layer calls of the renderer: the real functions of
// vorn/common, and placeholders for the point clouds until the renderer
// provides them (each does nothing). The point clouds delete the placeholders
// from this file and its .cpp; the callers then include the renderer's headers.
#pragma once

#include "d3d_device.h"
#include "d3d_shaders.h"
#include "dynVB.h"
#include "font.h"
#include "mesh.h"
#include "splash.h"
#include "textures.h"
#include "winLayer.h"

void free_all_pclouds();
void reload_pclouds(bool force);
