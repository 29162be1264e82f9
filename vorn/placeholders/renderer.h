// What the platform layer calls of the renderer: the real functions of
// vorn/common (the point clouds have their own header).
#pragma once

#include "d3d_device.h"
#include "d3d_shaders.h"
#include "dynVB.h"
#include "font.h"
#include "mesh.h"
#include "splash.h"
#include "textures.h"
#include "winLayer.h"
