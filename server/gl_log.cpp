#include "server.h"

// Null while no log path was given; follow_log then does nothing.
const char *gl_log_path;
// Moves on only after open_log succeeds, so a failed reopening is tried again.
unsigned int gl_log_seen;
