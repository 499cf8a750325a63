#include <errno.h>
#include <unistd.h>

#include "server.h"

int put_bytes(const char *buf, int len)
{
	int done = 0;
	ssize_t n;

	follow_log();
	while (done < len) {
		n = write(1, buf + done, (size_t)(len - done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			if (gl_sessions.shared) {
				table_count(&gl_sessions.shared->log_write_failures);
				gl_sessions.shared->log_failing = 1;
			}
			return -1;
		}
		done += (int)n;
	}
	/* Read first: a shared line that every write stored to would
	 * bounce between the cores of busy sessions. */
	if (gl_sessions.shared && gl_sessions.shared->log_failing)
		gl_sessions.shared->log_failing = 0;
	return 0;
}
