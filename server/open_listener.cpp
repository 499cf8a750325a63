#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server.h"

int open_listener(int port)
{
	struct sockaddr_in addr = sockaddr_in();

	gl_env[0] = socket(AF_INET, SOCK_STREAM, 0);
	if (gl_env[0] < 0)
		error_func("Cannot create socket.\n");
	addr.sin_family = AF_INET;
	addr.sin_port = htons((unsigned short)port);
	addr.sin_addr.s_addr = htonl(INADDR_ANY);
	if (bind(gl_env[0], (struct sockaddr *)&addr, sizeof(addr)) < 0) {
		close(gl_env[0]);
		error_func("Cannot bind socket.\n");
	}
	/* A burst of connections must wait in the queue, not be dropped,
	 * while the listener is busy forking. */
	if (listen(gl_env[0], SOMAXCONN) < 0) {
		close(gl_env[0]);
		error_func("Cannot listen on socket.\n");
	}
	return gl_env[0];
}
