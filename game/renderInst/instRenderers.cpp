// The registry of instanced renderers: one per mesh, its class named by the
// mesh file and checked against what the caller expects.
#include <cstring>

#include "instRender.h"
#include "mesh.h"
#include "misc/qy_fatal.h"
#include "misc/qy_utils.h"

DynArray<InstRender*> inst_renderers;

namespace {

struct RendererClass {
  const char* name;
  InstRender* (*make)();
};

template <class R>
InstRender* make() {
  return new R();
}

const RendererClass renderer_classes[] = {
    {"Simple", make<SimpleInstRender>},
    {"Morph", make<MorphInstRender>},
    {"Spline", make<SplineInstRender>},
    {"Building", make<BuildingInstRender>},
};

// Walks the table comparing names exactly, case included. A new renderer class needs a row here
// before a mesh file can name it. Nothing is returned after the fatal call, so that call must not
// come back.
InstRender* make_renderer(const char* cls, const char* name) {
  for (const RendererClass& c : renderer_classes)
    if (strcmp(c.name, cls) == 0) return c.make();
  fatal("Unknown instance renderer class '%s' in '%s'", cls, name);
}

}  // namespace

InstRender* get_inst_renderer(const char* name, const char* expectedClass) {
  if (!name || !*name) return nullptr;
  char path[300];
  Mesh* m = get_mesh(sformat(path, "%s.r3d", name), true);
  const char* cls = m->renderClass.ptr();
  // Checked before the search, so a mesh that already has a renderer is held to the caller's
  // expected class too.
  if (strcmp(cls, expectedClass) != 0) fatal("Expected class '%s' for '%s', got '%s'", expectedClass, name, cls);
  for (InstRender* r : inst_renderers)
    if (r->mesh == m) {
      // The existing renderer keeps the reference it took over in init, so the one just obtained
      // is given back.
      free_mesh(m);
      return r;
    }
  InstRender* r = make_renderer(cls, name);
  r->init(m);
  inst_renderers.push(r);
  return r;
}
