/*
 * Returns 1 to have a cut line rebuilt in spill; one already there gets 0, so retries end.
 */
#include "server.h"

int line_again(struct session_out *out)
{
	if (!out->cut || !out->spill || out->line == out->spill)
		return 0;
	line_start(out, out->spill, SESSION_LINE_SIZE);
	return 1;
}
