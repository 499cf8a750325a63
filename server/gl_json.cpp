/*
 * Static storage makes this 0 until something sets it.
 */
#include "server.h"

int gl_json;
