#include <unistd.h>

#include "client.h"
#include "my.h"

int fail_fd = 1;

/* One write, so that the message is whole even from a signal handler. */
void say_failure(const char *msg)
{
	int len = my_strlen(msg);

	if (len > 0 && write(fail_fd, msg, (size_t)len) < 0)
		return;
}
