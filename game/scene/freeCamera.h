// The one camera: position and heading, pitch and bank plus a zoom, stepped at
// the step rate and interpolated per frame. The world is a 512-unit torus in
// x and z, so interpolation takes the shortest way across its edges.
#pragma once

#include "misc/qy_matrix.h"

extern __m128 freeCamPos, freeCamPosPrev;  // w = 1
extern float freeCamHA;    // heading, within (-2pi, 2pi)
extern float freeCamVA;    // pitch, within [-pi/2, pi/2]
extern float freeCamBank;  // roll
extern float freeCamBankPrev;
extern float cam_zoom, cam_zoom_prev;    // 1 .. zoom_max
extern float cam_speed, cam_speed_prev;  // the player's horizontal distance per step
extern bool mouse_look_active;
extern __m128 cur_frame_color_prev;  // cur_frame_color at the start of the step

// The play mode's double-tap state, cleared with the flight controls.
extern float dash_timer_forward, dash_timer_back;
extern int dash_dir;

// The camera matrix t seconds into the current step (rows: right, up, forward, position).
Matrix44* calc_free_cam_tm(Matrix44* out, float t);
void store_prev_camera_state(float dt);
void update_free_cam_fly(float dt);
void update_free_cam_look(float dt);
// The play mode's look: the spells interface may take the mouse; turning while
// moving fast banks the camera.
void update_play_mouse_look(float dt);
// Takes the newest followed place first: the view starts there, with no sweep from the last one.
void reset_fly_control();
void reset_cam_bank();
void set_camera_pos(__m128 pos);
// Moves the camera onto the copy of the torus nearest the origin, where the
// editors keep what they show; the previous position moves along, so the
// interpolated view does not jump.
void keep_free_camera_near_origin();
float get_camera_fov();

// The end-play task follows the player on a worker while frames run, and the
// play mode's update on the main thread too: each publishes the position and
// speed (null: that component is missing) under a sequence counter, one after
// the other when they meet, and the main thread copies the newest publication into
// freeCamPos and cam_speed before it reads them, so only the main thread ever
// touches those two globals.
void publish_followed_camera(const __m128* pos, const float* speed);
void apply_followed_camera();
