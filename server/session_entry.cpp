/*
 * Runs build again while line_again asks, so build must be repeatable.
 */
#include "server.h"

void session_entry(const struct session *s, struct session_out *out,
		   entry_build build, const void *arg)
{
	line_start(out, out->short_line, SESSION_SHORT_SIZE);
	do
		build(s, out, arg);
	while (line_again(out));
}
