// Moving texels between a surface's system memory and its GL texture level.
#pragma once

#include <cstddef>

#include "d3d9.h"

int surface_pitch(const IDirect3DSurface9* s);
size_t surface_bytes(const IDirect3DSurface9* s);
// The surface's system-memory copy, allocated on first use.
uint8_t* surface_memory(IDirect3DSurface9* s);
// Uploads a rectangle of texels (rows pitch bytes apart) into the GL level.
void upload_surface(IDirect3DSurface9* s, const uint8_t* texels, int x, int y, int w, int h, int pitch);
// Reads the whole GL level into out (surface_bytes bytes).
void read_surface(IDirect3DSurface9* s, uint8_t* out);
