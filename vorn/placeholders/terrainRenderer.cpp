/*
 * Invalidation is an empty call that records no stale state.
 */
#include "terrainRenderer.h"

void HeightmapRenderer::invalidate() {}
