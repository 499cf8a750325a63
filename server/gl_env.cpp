/*
 * Descriptors indexed by GL_CONNECTION and GL_LISTENER; zero-initialised, though 0 is itself a
 * valid descriptor.
 */
#include "server.h"

int gl_env[2];
