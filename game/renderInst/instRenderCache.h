// The last shader, declaration and texture an instanced draw bound: the next
// draw binds only what differs. `start_inst_render` forgets them, since other
// drawing changes the device in between.
#pragma once

#include "d3d_render.h"
#include "d3d_tables.h"

template <class T>
struct LastBound {
  T* value = nullptr;
  bool known = false;  // false until the first bind after a forget

  // True when v must be bound now.
  bool change(T* v) {
    if (known && v == value) return false;
    value = v, known = true;
    return true;
  }
};

struct InstBindCache {
  LastBound<Shader> shader;
  LastBound<IDirect3DVertexDeclaration9> decl;
  LastBound<Texture> texture;

  void bindShader(Shader* s) {
    if (shader.change(s)) set_shader(s);
  }
  void bindDecl(IDirect3DVertexDeclaration9* d) {
    if (decl.change(d)) set_vdecl(d);
  }
  void bindTexture(Texture* t) {
    if (texture.change(t)) set_texture(0, t);
  }
};

extern InstBindCache inst_bind_cache;
