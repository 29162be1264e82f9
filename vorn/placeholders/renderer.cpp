#include "renderer.h"

#include "pcloud.h"

// Placeholder until the instanced renderers provide it: no models exist yet.
void rebuild_pcloud_models(PointCloud*) {}
