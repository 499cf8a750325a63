#include "server.h"

// Until a table is set up, shared is null, which flush_refusals and follow_log test before using
// it.
struct session_table gl_sessions = { NULL, NULL, NULL, -1 };
