/*
 * Ends the client for good; callers such as log_in rely on it never returning.
 */
#include <stdlib.h>

#include "client.h"

void error_func(const char *msg)
{
	say_failure(msg);
	exit(1);
}
