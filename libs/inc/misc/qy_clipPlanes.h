// The culling planes of the current view. A plane (a, b, c, d) is stored as
// (n, -n.p0) with n the unit normal pointing out of the view volume; a sphere with
// centre c and radius r is visible when n.c + d <= r for every valid plane.
// Written and read on the main thread only.
#pragma once

#include "misc/qy_matrix.h"
#include "misc/qy_vec4.h"

extern vec4float cur_clip_planes[6];
// Valid entries of cur_clip_planes (4 or 6); 0 makes every sphere visible.
extern int num_clip_planes;

// The four side planes through the camera position; camera is the camera's world
// matrix (the inverse of the view matrix), projection gives the x and y scales.
void set_frustum_planes(const Matrix44& camera, const Matrix44& projection);
// The four side faces of an orthographic view-projection m.
void set_ortho_planes(const Matrix44& m);
// The side faces plus the near and far faces at clip depths z0 and z1.
void set_ortho_planes(const Matrix44& m, float z0, float z1);
