// The module's world draw: every object at its transform interpolated between
// the two render states (models through the point-cloud instancers, other
// objects with a collider as spheres), the building tiles and everything the
// instanced renderers collected, in the scene pass and in each shadow pass.
#pragma once

#include "misc/qy_color.h"
#include "misc/qy_matrix.h"
#include "cont/qy_dynArray.h"

struct PCloudModel;
struct Texture;
struct Transform;
class GameObjWorldState;

#pragma GCC visibility push(hidden)
namespace stand_in {

// The object's matrix at k in [0, 1] from its older transform (null when it is
// new) to its newer one: positions the short way round the 512-unit world and
// moved onto the copy nearest the eye, rotations the short way round.
Matrix44 interpolated_tm(const Transform* older, const Transform& newer, float k, __m128 eye);

// Queues the pass's records: a model for every object that holds one (a
// spline model reaches to the next object of its chain), and a
// sphere of its collider for every other object with a ball collider; the
// local player is the camera's eye and is not drawn, nor is anything standing
// beyond the land's reach around the eye. k as above.
void queue_gameobj_instances(GameObjWorldState* older, GameObjWorldState& newer, float k, __m128 eye);

// The spline model's records for the curve between two object matrices: the
// positions, the z axes as tangents scaled to the chord with the scales as
// widths, the y axes as packed up vectors, the tints at either end.
void queue_spline(PCloudModel* model, const Matrix44& from, const Matrix44& to, D3dColor tint0, D3dColor tint1);

// A flat-shaded sphere (128 triangles) into the instanced renderers' queue.
void draw_solid_sphere(__m128 centre, float radius, D3dColor colour);

// One map icon as drawn: its middle in screen pixels, turned by (dirCos,
// dirSin), its height in pixels (the icon's size times a quarter of the map's
// side) and the icon set's id.
struct MapIconDraw {
  float x, y, dirCos, dirSin, height;
  int icon;
  D3dColor colour, shadow;
};

// The screen point of a world position on a map drawn into rect (x0, y0, x1,
// y1; square): x runs left to right and z top to bottom, both wrapped into the
// 512-unit world.
__m128 map_point(__m128 rect, __m128 world);
// The icons of every object with a found map icon and a transform, at its
// position interpolated to k as the world draw places it.
void collect_map_icons(GameObjWorldState* older, GameObjWorldState& newer, float k, __m128 rect,
                       DynArray<MapIconDraw>& out);
// One map arrow as drawn: where it starts in screen pixels and the unit
// direction it points along on the map.
struct MapArrowDraw {
  float x, y, dirX, dirY;
  D3dColor colour;
};
// The arrows of every object with a `MapArrow` whose target exists: each
// starts at its object's map point, moved `offset` world units towards the
// target's nearest copy, and points at it; an arrow whose target stands on
// its object points nowhere and is left out.
void collect_map_arrows(GameObjWorldState* older, GameObjWorldState& newer, float k, __m128 rect,
                        DynArray<MapArrowDraw>& out);
// The map into rect with its icons, arrows and the eye's position and
// heading; nothing before the terrain renderer has made the map or while no
// world is drawn.
void draw_world_map(__m128 rect, float t);
// The same with the map's picture as it stands, not refreshed.
void draw_map_picture(Texture* map, GameObjWorldState& newer, __m128 rect, float t);
// The developer camera's map: square, 0.3 of the screen's height, top right.
__m128 dev_map_rect(float screenW, float screenH);
void render_dev_world_map(float t);
// The play map screen: square, 0.8 of the screen's height, in the middle.
__m128 play_map_rect(float screenW, float screenH);
void render_world_map(float t);

void render_gameobj(float t);
void render_gameobj_shadow_map(float t);
void render_debug_vis_gameobj();

}  // namespace stand_in
#pragma GCC visibility pop
