/*
 * Each thread has its own pair, zero until set, though zero is itself a valid descriptor number.
 */
#include "server.h"

thread_local int gl_env[2];
