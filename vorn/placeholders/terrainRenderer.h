// Placeholders for the terrain renderer (world rendering) until it provides
// them: what the scene calls. Each does nothing. The terrain renderer deletes
// this file and its .cpp.
#pragma once

namespace HeightmapRenderer {
// Flags the terrain textures stale after the states rotated.
void invalidate();
}  // namespace HeightmapRenderer
