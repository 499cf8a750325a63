#include <signal.h>

#include "server.h"

/* A signal is delivered in ppoll only when the wait ends by it: one that
 * comes while a connection is waiting stays pending. Unblocking the mask
 * for a moment delivers it. */
void take_signals(void)
{
	sigset_t pending;
	sigset_t blocked;

	if (sigpending(&pending) < 0)
		return;
	for (int sig = 1; sig < NSIG; sig++) {
		if (sigismember(&pending, sig) == 1 &&
		    sigismember(&gl_open_mask, sig) == 0) {
			sigprocmask(SIG_SETMASK, &gl_open_mask, &blocked);
			sigprocmask(SIG_SETMASK, &blocked, NULL);
			return;
		}
	}
}
