#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "server.h"

namespace {

void keep_open(int fd, bool across_exec)
{
	if (fd >= 0)
		fcntl(fd, F_SETFD, across_exec ? 0 : FD_CLOEXEC);
}

void log_failure(int err)
{
	struct session_out out;

	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	if (gl_json) {
		line_json_head(&out, wall_ms(), "reload", (int)getpid());
		line_add(&out, ",\"text\":\"Cannot reload.\",\"error\":\"");
		line_json(&out, strerror(err), 200);
		line_add(&out, "\"}\n");
	} else {
		line_add(&out, "Cannot reload: ");
		line_add(&out, strerror(err));
		line_add(&out, ".\n");
	}
	put_bytes(out.line, out.len);
}

}

/* Every signal the listener handles is blocked here, and stays so across
 * the exec until the new image has its handlers: a stop that comes
 * meanwhile waits for it, pending, and so do the ends of sessions. The
 * process, its id and its children stay the same: the sessions never
 * know. */
void reload_listener(const struct handed_state *st)
{
	struct session_out value;
	int err = ENOENT;

	flush_refusals(1);
	line_start(&value, value.short_line, SESSION_SHORT_SIZE);
	line_int(&value, st->listener);
	line_add(&value, ":");
	line_int(&value, st->table);
	line_add(&value, ":");
	line_int(&value, st->metrics);
	value.line[value.len] = '\0';
	keep_open(st->listener, true);
	keep_open(st->table, true);
	keep_open(st->metrics, true);
	if (gl_image.path && gl_image.argv &&
	    setenv(RELOAD_VARIABLE, value.line, 1) == 0) {
		execv(gl_image.path, gl_image.argv);
		err = errno;
	}
	unsetenv(RELOAD_VARIABLE);
	keep_open(st->listener, false);
	keep_open(st->table, false);
	keep_open(st->metrics, false);
	log_failure(err);
}
