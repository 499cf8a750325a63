#include <errno.h>
#include <unistd.h>

#include "server.h"

int put_bytes(const char *buf, int len)
{
	int done = 0;
	ssize_t n;

	while (done < len) {
		n = write(1, buf + done, (size_t)(len - done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			if (gl_sessions.shared)
				table_count(&gl_sessions.shared->log_write_failures);
			return -1;
		}
		done += (int)n;
	}
	return 0;
}
