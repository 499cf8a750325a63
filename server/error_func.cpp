#include <stdlib.h>

#include "server.h"

/* One write, like every console line: a session's last words must not
 * split the lines that other sessions write at the same moment. */
void error_func(const char *msg)
{
	server_line(msg);
	exit(1);
}
