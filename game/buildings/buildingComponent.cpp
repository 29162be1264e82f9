// The Building component's scheme: looked up by name on demand, with the
// footprint it covers; a name without a scheme is looked up again next time.
#include "gen/gameobjComponents.h"
#include "misc/qy_profiler.h"
#include "schemeCache.h"

void BuildingFields::grabModel() {
  ProfilerBlock block("Building::grabModel", 0);
  if (scheme || schemeName.empty()) return;
  scheme = get_building_scheme(schemeName.ptr());
  if (!scheme) {
    footprint = make_vec4(-1.0f, -1.0f, 1.0f, 1.0f);
    return;
  }
  float x0 = float(scheme->x), z0 = float(scheme->z);
  float x1 = float(scheme->x + scheme->w), z1 = float(scheme->z + scheme->h);
  if (spawnFlip & 4) x0 = -x0, x1 = -x1;
  if (spawnFlip & 2) z0 = -z0, z1 = -z1;
  footprint = spawnFlip & 1 ? make_vec4(z0, x0, z1, x1) : make_vec4(x0, z0, x1, z1);
}

void BuildingFields::setScheme(const char* name) {
  schemeName = name;
  if (!scheme) return;
  scheme = nullptr;
  grabModel();
}
