#include "server.h"

struct metrics_server gl_metrics = { -1, {} };
