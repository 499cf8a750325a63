/*
 * Gives real time in whole milliseconds: 2 s and 1999999 ns give 2001.
 */
#include <time.h>

#include "server.h"

long long wall_ms(void)
{
	struct timespec now;

	clock_gettime(CLOCK_REALTIME, &now);
	return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}
