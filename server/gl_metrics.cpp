#include "server.h"

static struct metrics_client slots[METRICS_CLIENTS];

// The -1 means no socket yet: main starts the metrics only while fd is negative.
struct metrics_server gl_metrics = { -1, &slots };
