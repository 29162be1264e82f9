// GL 4.5 core entry points, linked directly from libOpenGL.
#pragma once

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <GL/glext.h>
