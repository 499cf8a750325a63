#include "server.h"

/*
 * A pipe takes a write whole only up to LOG_WRITE_MAX bytes: a longer one
 * can be split where the pipe is full, and another session's line lands
 * in the middle of one of ours. Each write therefore ends at a line end,
 * so that whatever comes between two of them comes between whole lines.
 */
int put_lines(const char *buf, int len)
{
	while (len > 0) {
		int n = len < LOG_WRITE_MAX ? len : LOG_WRITE_MAX;

		if (n < len) {
			int end = n;

			while (end > 0 && buf[end - 1] != '\n')
				end--;
			if (end > 0)
				n = end;
		}
		if (put_bytes(buf, n) < 0)
			return -1;
		buf += n;
		len -= n;
	}
	return 0;
}
