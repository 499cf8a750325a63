#include <stdlib.h>
#include <unistd.h>

#include "server.h"

/* A session has nothing to flush: it writes with write(2) and never opens
 * a stream. The C library's exit handlers would only fault in their pages
 * of code, in every session, for nothing. Under the address sanitizer
 * they do run, so that its leak checker looks at every session. */
void end_process(int status)
{
#if defined(__SANITIZE_ADDRESS__)
	exit(status);
#else
	_exit(status);
#endif
}
