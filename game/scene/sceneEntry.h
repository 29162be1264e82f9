// What the platform layer and the renderer call of the scene: start-up and
// shutdown, the two halves of a step, the once-a-second and idle work, the
// frame hooks, the splash and the resize hook.
#pragma once

#include "frameDriver.h"
#include "loadingScreen.h"
#include "sceneInit.h"
#include "stepDriver.h"
