/*
 * Searches the loaded schemes one by one and loads a missing one while still holding the lock, so
 * two threads asking for the same name cannot both load it. The cache owns the schemes; pointers
 * handed out dangle after free_building_schemes.
 */
#include "schemeCache.h"

#include <strings.h>

#include <mutex>

#include "misc/qy_utils.h"

DynArray<BuildingScheme*> building_schemes;
static std::mutex building_schemes_mutex;

BuildingScheme* get_building_scheme(const char* name) {
  std::lock_guard lock(building_schemes_mutex);
  for (BuildingScheme* s : building_schemes)
    if (strcasecmp(s->name.ptr(), name) == 0) return s;
  char path[300];
  if (!sformat(path, "buildings/%s.bld", name)[0]) return nullptr;
  auto* scheme = new BuildingScheme;
  if (!scheme->load(path, nullptr)) {
    delete scheme;
    return nullptr;
  }
  // Set after loading, because load keeps the name the scheme already had, here an empty one.
  scheme->name = name;
  building_schemes.push(scheme);
  return scheme;
}

void free_building_schemes() {
  std::lock_guard lock(building_schemes_mutex);
  for (BuildingScheme* s : building_schemes) delete s;
  building_schemes.clear();
}
