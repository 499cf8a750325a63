#include <stdlib.h>
#include <string.h>

#include "server.h"

/* The log keeps its described line; the operator at the terminal, who
 * may not see the log, is told why on standard error. */
void start_failure(const char *line, const char *what, int err)
{
	server_line(line);
	tell_error(what, err ? ": " : NULL, err ? strerror(err) : NULL, NULL);
	exit(1);
}
