/*
 * Runs ImGui's life cycle on the engine: init_imgui, then imgui_new_frame and imgui_render around
 * the code that builds the windows, and close_imgui at the end. Input flows from the tap set at
 * init through the feed functions into ImGuiIO, and ImGui's wish to keep it flows back as the
 * mouse and keyboard blocks. imgui_frame_rendered pairs the frames, so one begun but never
 * rendered is still ended. The font texture is made by the first frame that finds none.
 */
#include "imguiBackend.h"

#include "imguiInputFeed.h"

#include <cfloat>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_tables.h"
#include "imguiClickFocus.h"
#include "imguiCoveringWindows.h"
#include "imguiFitWindows.h"
#include "imguiInputClaim.h"
#include "input.h"
#include "inputTap.h"
#include "misc/qy_errors.h"
#include "misc/qy_heap.h"
#include "misc/qy_paths.h"
#include "misc/qy_time.h"
#include "window.h"

ImGuiContext* imgui_context;
Texture* imgui_font_tex;
IDirect3DVertexDeclaration9* imgui_vdecl;
VBuffer* imgui_vb;
int imgui_vb_capacity;
IBuffer* imgui_ib;
int imgui_ib_capacity;
int64_t imgui_last_time;
// True at the start, so that the first imgui_new_frame does not end a frame that was never begun.
bool imgui_frame_rendered = true;

namespace {

// ImDrawVert: float2 position, float2 texcoord, D3DCOLOR colour (20 bytes).
const VDeclElem imgui_vertex_elems[] = {{0, 0, 2, 0, 0}, {8, 0, 2, 3, 0}, {16, 0, 5, 2, 0}, {0, 255, 0, 0, 0}};
static_assert(sizeof(ImDrawVert) == 20);

// ImGuiKey -> Windows virtual key; Insert stays unmapped.
const struct {
  // KeyMap holds indices into ImGui's KeysDown array, so key state has to be stored there by
  // virtual key code.
  ImGuiKey key;
  int vk;
} imgui_key_map[] = {
    {ImGuiKey_Tab, 0x09},       {ImGuiKey_LeftArrow, 0x25}, {ImGuiKey_RightArrow, 0x27}, {ImGuiKey_UpArrow, 0x26},
    {ImGuiKey_DownArrow, 0x28}, {ImGuiKey_PageUp, 0x21},    {ImGuiKey_PageDown, 0x22},   {ImGuiKey_Home, 0x24},
    {ImGuiKey_End, 0x23},       {ImGuiKey_Delete, 0x2E},    {ImGuiKey_Backspace, 0x08},  {ImGuiKey_Space, 0x20},
    {ImGuiKey_Enter, 0x0D},     {ImGuiKey_Escape, 0x1B},    {ImGuiKey_A, 0x41},          {ImGuiKey_C, 0x43},
    {ImGuiKey_V, 0x56},         {ImGuiKey_X, 0x58},         {ImGuiKey_Y, 0x59},          {ImGuiKey_Z, 0x5A},
};

void* imgui_alloc(size_t size, void*) { return dlmalloc(size); }
void imgui_free(void* p, void*) { dlfree(p); }

// Assigns fixed values instead of scaling the old ones, so a repeated init_imgui gives the same
// style.
void apply_style() {
  ImGuiStyle& s = ImGui::GetStyle();
  s.Colors[ImGuiCol_WindowBg].w = 0.5f;
  s.Colors[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0.2f);
  s.Colors[ImGuiCol_PopupBg].w = 0.8f;
  s.Colors[ImGuiCol_MenuBarBg].w = 0.7f;
}

void create_font_texture() {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  // imgui_draw_data knows the atlas by this one-channel format and treats other textures as
  // colour.
  imgui_font_tex = create_texture(w, h, TEXFMT_L8, 1);
  if (!imgui_font_tex) fatal("Can't create ImGui font texture %dx%d", w, h);
  debug("created imgui font tex %dx%d", w, h);
  int pitch = 0;
  auto* dst = static_cast<uint8_t*>(lock_texture(imgui_font_tex, pitch, 0));
  if (!dst) fatal("Can't lock ImGui font texture");
  // Copied row by row because the pitch may exceed the width: at w 500 and pitch 512, row 2 goes
  // from byte 1000 to byte 1024.
  for (int y = 0; y < h; y++) memcpy(dst + size_t(y) * size_t(pitch), pixels + size_t(y) * size_t(w), size_t(w));
  unlock_texture(imgui_font_tex, 0);
  // The id comes back as each draw command's TextureId, which is cast to Texture*. ClearTexData
  // frees the pixels, so it has to follow the copy.
  io.Fonts->SetTexID(imgui_font_tex);
  io.Fonts->ClearTexData();
}

// Position as it is now; wheel steps since the last frame, also those the
// game never saw; buttons and keys as they arrived.
void feed_mouse(ImGuiIO& io) {
  bool over = isAppActive && isMouseOver();
  // ImGui's value for no mouse position; it stays when the pointer is elsewhere or the program is
  // inactive, and wheel steps then count as 0.
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  if (over) getMousePos(&io.MousePos.x, &io.MousePos.y);
  int wheel = imgui_take_pending_wheel();
  io.MouseWheel = over ? float(wheel) : 0.0f;
  io.MouseDrawCursor = false;
}

void feed_events(ImGuiIO& io) {
  if (isAppActive)
    imgui_feed_pending_input(io);
  else
    imgui_drop_pending_input(io);
}

}  // namespace

const char* imgui_ini_path() {
  // Static because ImGui keeps the IniFilename pointer without copying the text.
  static PathString path = get_appdata_folder_path("imgui.ini");
  return path;
}

void init_imgui() {
  const char* ini = imgui_ini_path();
  // Set before CreateContext, so that the context is allocated and freed by the same heap.
  ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free, nullptr);
  bool created = !imgui_context;
  if (created) imgui_context = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_context);
  // Adds a settings handler, so it runs once per context, and before the first NewFrame, which
  // loads the ini file.
  if (created) imgui_keep_layout_display_size();
  apply_style();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(d3d_wd), float(d3d_ht));
  io.IniFilename = ini;
  io.ImeWindowHandle = get_app_hwnd();
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  for (const auto& k : imgui_key_map) io.KeyMap[k.key] = k.vk;
  set_input_event_tap(imgui_take_input_event);
  set_input_taken_listener(imgui_note_press_taken);
  imgui_vdecl = get_vdecl(imgui_vertex_elems);
  imgui_last_time = get_ref_time();
}

void imgui_new_frame() {
  if (!imgui_frame_rendered) ImGui::EndFrame();
  imgui_frame_rendered = false;
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(d3d_wd), float(d3d_ht));
  // NewFrame needs a built font atlas, and fetching its pixels here builds it.
  if (!imgui_font_tex) create_font_texture();
  int64_t now = get_ref_time();
  // ImGui requires a positive interval; two frames within one clock tick get a tiny one.
  io.DeltaTime = std::max(get_time_sec(now - imgui_last_time), 1e-6f);
  imgui_last_time = now;
  // Both blocks are lifted while the input is read, then set again. WantCaptureMouse still holds
  // what the previous NewFrame decided, as this frame's comes later.
  blockMouseInput(false);
  blockKeyboardInput(false);
  feed_mouse(io);
  feed_events(io);
  blockMouseInput(io.WantCaptureMouse);
  blockKeyboardInput(imgui_holds_keyboard());
  ImGui::NewFrame();
  imgui_click_ends_focus_move();
}

// Text reaches ImGui with its events; a step only keeps the game's keys
// blocked while ImGui takes the keyboard.
void imgui_update() {
  if (isAppActive) blockKeyboardInput(imgui_holds_keyboard());
}

void imgui_render() {
  imgui_fit_windows_into_display();
  // Render would end the frame itself; ending it here leaves room to change window backgrounds in
  // the finished draw lists before they are gathered.
  ImGui::EndFrame();
  imgui_opaque_covering_windows();
  ImGui::Render();
  imgui_draw_data(ImGui::GetDrawData());
  imgui_frame_rendered = true;
  ImGui::GetIO().ClearInputCharacters();
}

void close_imgui() {
  // The tap and listener go first, so no input is handed over while the context is torn down.
  set_input_event_tap(nullptr);
  set_input_taken_listener(nullptr);
  if (imgui_context) imgui_drop_pending_input(ImGui::GetIO());
  // DestroyContext saves the settings if a file name is set; null skips that.
  if (fatal_error_happened && imgui_context) ImGui::GetIO().IniFilename = nullptr;
  if (imgui_context) ImGui::DestroyContext(imgui_context);
  imgui_context = nullptr;
  if (imgui_ib) release_ibuf(imgui_ib);
  if (imgui_vb) release_vbuf(imgui_vb);
  if (imgui_font_tex) release_texture(imgui_font_tex);
  // Nulls and zero capacities make a later init_imgui start afresh: the next frame recreates the
  // texture, the next draw the buffers.
  imgui_ib = nullptr, imgui_vb = nullptr, imgui_font_tex = nullptr;
  imgui_ib_capacity = imgui_vb_capacity = 0;
}
