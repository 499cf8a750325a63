/*
 * Preloaded into a program under test: its first N calls of fork fail
 * with EAGAIN, as when the user's process limit is reached, N being the
 * number in FAIL_FORKS. The rest go to the real fork. A process limit
 * alone would not do, since it does not bind root.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

pid_t fork(void)
{
	static int left = -1;
	pid_t (*real_fork)(void);

	if (left < 0) {
		const char *n = getenv("FAIL_FORKS");

		left = n ? atoi(n) : 0;
	}
	if (left > 0) {
		left--;
		errno = EAGAIN;
		return -1;
	}
	real_fork = (pid_t (*)(void))dlsym(RTLD_NEXT, "fork");
	return real_fork ? real_fork() : -1;
}
