#pragma once

// Reads glGetError once. 0: returns 0 silently. Otherwise logs the warning "%s | %s (%d)" with the error's
// name, the calling source file and line, and returns the code. Never stops anything: callers carry on.
// Needs the GL context current on the calling thread.
unsigned CheckGLError(const char* file, int line);

#define CHECK_GL_ERROR() CheckGLError(__FILE__, __LINE__)
