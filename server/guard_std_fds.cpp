#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "server.h"

/*
 * A socket made while 1 is closed would become the log, and one on 0 or 2
 * would be taken for them by whatever reads or writes there. Without 1
 * there is no log at all: the server would acknowledge lines that nobody
 * keeps, so it does not start.
 */
void guard_std_fds(void)
{
	if (fcntl(1, F_GETFD) < 0)
		exit(1);
	for (int fd = 0; fd <= 2; fd += 2) {
		if (fcntl(fd, F_GETFD) >= 0)
			continue;
		int null = open("/dev/null", O_RDWR);

		if (null != fd)
			exit(1);
	}
}
