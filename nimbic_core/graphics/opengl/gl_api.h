#pragma once

// The core OpenGL 3.2 entry points, linked directly from libOpenGL (libglvnd), which dispatches to the
// context current on the calling thread. Every GL source of the engine includes this, never <GL/gl.h>.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
