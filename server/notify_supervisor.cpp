#include <stddef.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "my.h"
#include "server.h"

/* The supervisor's datagram socket: a path, or an abstract name written
 * with a leading '@'. Sessions never notify: only the listener speaks for
 * the service. */
void notify_supervisor(const char *state)
{
	const char *path = getenv("NOTIFY_SOCKET");
	struct sockaddr_un addr = sockaddr_un();
	int len;
	int fd;

	if (!path || (path[0] != '/' && path[0] != '@'))
		return;
	len = my_strlen(path);
	if (len <= 0 || len >= (int)sizeof(addr.sun_path))
		return;
	addr.sun_family = AF_UNIX;
	for (int i = 0; i < len; i++)
		addr.sun_path[i] = path[i];
	if (path[0] == '@')
		addr.sun_path[0] = '\0';
	fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return;
	sendto(fd, state, (size_t)my_strlen(state), MSG_NOSIGNAL,
	       (struct sockaddr *)&addr,
	       (socklen_t)(offsetof(struct sockaddr_un, sun_path) + len));
	close(fd);
}
