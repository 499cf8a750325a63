#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "server.h"

/* O_APPEND: the file may be written by every session at once, and by a
 * rotation's copy; each line lands at its end. */
int open_log(void)
{
	int fd = open(gl_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
		      0640);
	int err;

	if (fd < 0)
		return -1;
	if (fd == 1)
		return fcntl(1, F_SETFD, 0);
	if (dup2(fd, 1) < 0) {
		err = errno;
		close(fd);
		errno = err;
		return -1;
	}
	close(fd);
	return 0;
}
