/*
 * Ends the client from inside a signal handler.
 */
#include <unistd.h>

#include "client.h"

void exit_client(int sig)
{
	(void)sig;
	say_failure("Exiting Client.\n");
	// Unlike exit, _exit runs no atexit handlers, which may not be async-signal-safe.
	_exit(1);
}
