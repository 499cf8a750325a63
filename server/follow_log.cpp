#include "server.h"

/* One load of a shared word per line: a session that writes nothing
 * after a rotation keeps the old file open, which costs nothing. */
void follow_log(void)
{
	unsigned int now;

	if (!gl_log_path || !gl_sessions.shared)
		return;
	now = gl_sessions.shared->log_generation;
	if (now != gl_log_seen && open_log() == 0)
		gl_log_seen = now;
}
