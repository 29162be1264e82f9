// The terrain renderer: draws the 512 x 512 heightmap world (land, water, lava
// and the far horizon) from the two newest world states. A namespace over
// module-level state: `init` creates every resource, `prepare` brings the
// textures and the per-frame geometry up to date once a frame, the draws put
// them on screen. Main thread only.
#pragma once

#include "misc/qy_matrix.h"

struct Texture;
struct EarthseaData;
class GameObjWorldState;

namespace HeightmapRenderer {

// Read by the game-logic module and the scene's composite.
extern Texture *hmapTex, *prevHmapTex, *curHmapTex, *aperTex, *normTex, *colrTex, *topcTex, *sunMap, *prevSunMap,
    *curSunMap;

// Reads gfx_quality; every failure is fatal. Calls `close` first.
void init();
// Frees everything; a second call does nothing more.
void close();
// The next `prepare` uploads the newest state's heightmap again.
void invalidate();
// Forgets the fluid-surface history and the foam state, then invalidates.
void reset();

// Once a frame before any draw: t is the time since the newer state was made.
// Both states must carry their terrain block.
void prepare(GameObjWorldState* older, GameObjWorldState* newer, float t, const Matrix44& projection);
// The same over the two terrain blocks.
void prepareBlocks(const EarthseaData* older, const EarthseaData* newer, float t, const Matrix44& projection);

void render(float t);
void renderLava(float f);
void renderWater(float f);
void renderHorizon();  // high quality only
// Past the land drawn, below the horizon: the terrain as it looks from afar,
// over the part of the sky quad lower than the camera. Draw it right after
// `render_sky`, with the same depth and stencil tests.
void renderDistantLand();
void renderDebug();    // draws nothing

// How far from the camera, along the ground, land is drawn at the graphics
// quality: the far land at low quality, the horizon at high. Whatever stands
// beyond it would stand on nothing.
float landReach();
// Where the distant land is looked for, cells away over the ground: inside it
// every ray met the land drawn.
float distantLandFrom();

}  // namespace HeightmapRenderer

// A developer debug point; nothing is drawn from it.
void set_hmr_debug_point(__m128 p);
