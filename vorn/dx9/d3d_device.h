// The one Direct3D 9Ex device of the game window: creation with its fallbacks,
// frames and presentation, the device-state check, resets on resize, adapter
// queries and the front-buffer capture. Main thread only.
#pragma once

#include "cont/qy_dynArray.h"
#include "d3d9.h"
#include "d3d_tables.h"

extern IDirect3D9Ex* d3d_object;  // null when closed
extern IDirect3DDevice9Ex* d3d;   // null when closed
extern int d3d_wd, d3d_ht;        // back-buffer size in pixels
extern D3DFORMAT d3d_backbuffer_format;
// Result of the last present that was not still drawing; frames are rendered only while 0.
extern HRESULT d3d_present_status;
extern bool d3d_use_flipex;  // cleared after a failed flip-ex attempt
extern bool d3d_no_scene_target;
extern bool d3d_resizing;
extern bool d3d_limit_buffered_frames;
extern IDirect3DSurface9* scene_depth_surface;
extern IDirect3DSurface9* scene_color_surface;  // null while d3d_no_scene_target
extern IDirect3DQuery9* flush_query;

struct D3dMode {
  int width, height;
};

bool init_d3d(HWND window, int width, int height);
void close_d3d();
bool resize_d3d(int width, int height, bool fullscreen, bool force);
bool check_d3d_device();
bool present_frame(bool wait);
bool render_d3d(float t);
void render_immediate_frame();
void flush_gpu();
unsigned get_free_texmem();
void get_d3d_modes(DynArray<D3dMode>& modes);
bool check_render_target_format(TexFormat format);
// The adapter's name (the GL renderer's), read when the device was made; "" before.
const char* d3d_adapter_description();
bool check_vertex_texture_format(TexFormat format);
// Rows top-down, 4 bytes a pixel in blue, green, red, alpha order; held until released.
uint8_t* capture_front_buffer(int& width, int& height, int& pitch);
void release_front_buffer_capture();

// The presentation parameters for a back buffer of width x height (0 takes the
// desktop size in fullscreen) and, in fullscreen, the display mode closest to it.
void fill_present_params(D3DPRESENT_PARAMETERS& pp, D3DDISPLAYMODEEX& mode, int& width, int& height);
// The index of the mode nearest to width x height; ties go to the higher
// refresh rate, then to the later mode.
int best_display_mode(const D3DDISPLAYMODEEX* modes, int count, int width, int height);
