#include "cameraRise.h"

#include "freeCamera.h"
#include "hmQueries.h"

namespace {

constexpr float CAMERA_CLEARANCE = 2.0f;  // over the land and fluid around the camera

}  // namespace

void raise_camera_out_of_terrain() {
  const float rise = getx(HeightmapData::calcSquareDepth(freeCamPos, 1.0f, true)) + CAMERA_CLEARANCE;
  if (rise <= 0.0f) return;
  const __m128 up = make_vec4(0.0f, rise, 0.0f, 0.0f);
  freeCamPos = freeCamPos + up;
  freeCamPosPrev = freeCamPosPrev + up;
}
