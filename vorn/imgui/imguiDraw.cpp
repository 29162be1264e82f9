// Drawing ImGui's draw lists: all lists go into one dynamic vertex buffer and
// one 16-bit index buffer, which grow with slack and never shrink, and each
// command is one indexed draw under its clip rectangle and texture. A large
// list is split by ImGui into runs below 64k vertices (VtxOffset), added to
// the list's base vertex.
#include <algorithm>

#include "d3d_render.h"
#include "d3d_tables.h"
#include "imguiBackend.h"

namespace {

// Grows a buffer to the needed count plus slack; false when it cannot be had.
template <class Buf>
bool ensure_capacity(Buf*& buf, int& capacity, int needed, int slack, Buf* (*create)(int), void (*release)(Buf*)) {
  if (capacity >= needed && buf) return true;
  if (buf) release(buf);
  buf = create(needed + slack);
  capacity = buf ? needed + slack : 0;
  return buf != nullptr;
}

VBuffer* create_imgui_vb(int vertices) { return create_vbuf(vertices * int(sizeof(ImDrawVert)), 0); }
IBuffer* create_imgui_ib(int indices) { return create_ibuf(indices, 0); }

bool fill_buffers(const ImDrawData* data) {
  auto* v = static_cast<ImDrawVert*>(lock_vbuf(imgui_vb, 0, 0));
  if (!v) return false;
  auto* ix = static_cast<ImDrawIdx*>(lock_ibuf(imgui_ib, 0, 0));
  if (!ix) {
    unlock_vbuf(imgui_vb);
    return false;
  }
  for (int i = 0; i < data->CmdListsCount; i++) {
    const ImDrawList* l = data->CmdLists[i];
    memcpy(v, l->VtxBuffer.Data, size_t(l->VtxBuffer.Size) * sizeof(ImDrawVert));
    memcpy(ix, l->IdxBuffer.Data, size_t(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
    v += l->VtxBuffer.Size;
    ix += l->IdxBuffer.Size;
  }
  unlock_vbuf(imgui_vb);
  unlock_ibuf(imgui_ib);
  return true;
}

void set_imgui_states() {
  set_cull_mode(0);
  set_zenable(false);
  set_zwrite(false);
  set_blend_alpha();
  set_atest(1);
  set_vdecl(imgui_vdecl);
  set_ibuf(imgui_ib);
  set_vbuf(0, imgui_vb, 0, int(sizeof(ImDrawVert)));
}

void draw_command(const ImDrawList* l, const ImDrawCmd& c, int vtxOffset, int idxOffset) {
  set_scissor(int(c.ClipRect.x), int(c.ClipRect.y), int(c.ClipRect.z), int(c.ClipRect.w));
  auto* t = static_cast<Texture*>(c.TextureId);
  set_texture(0, t);
  // The font atlas is one channel of coverage; any other texture is colour.
  const float notAtlas[4] = {get_texture_format(t) == TEXFMT_L8 ? 0.0f : 1.0f, 0, 0, 0};
  set_ps_consts(0, notAtlas, 1);
  draw_indexed(D3DPT_TRIANGLELIST, vtxOffset + int(c.VtxOffset), 0, l->VtxBuffer.Size, idxOffset,
               int(c.ElemCount / 3));
}

}  // namespace

void imgui_draw_data(ImDrawData* data) {
  if (data->DisplaySize.x <= 0 || data->DisplaySize.y <= 0) return;
  if (!ensure_capacity(imgui_vb, imgui_vb_capacity, data->TotalVtxCount, IMGUI_VB_SLACK, create_imgui_vb, release_vbuf))
    return;
  if (!ensure_capacity(imgui_ib, imgui_ib_capacity, data->TotalIdxCount, IMGUI_IB_SLACK, create_imgui_ib, release_ibuf))
    return;
  if (!fill_buffers(data)) return;
  set_imgui_states();
  int vtxOffset = 0, idxOffset = 0;
  for (int i = 0; i < data->CmdListsCount; i++) {
    const ImDrawList* l = data->CmdLists[i];
    for (const ImDrawCmd& c : l->CmdBuffer) {
      if (c.UserCallback == ImDrawCallback_ResetRenderState)
        set_imgui_states();
      else if (c.UserCallback)
        c.UserCallback(l, &c);
      else
        draw_command(l, c, vtxOffset, idxOffset);
      idxOffset += int(c.ElemCount);
    }
    vtxOffset += l->VtxBuffer.Size;
  }
  disable_scissor();
  set_cull_mode(1);
  set_blend_none();
  set_atest(0);
}
