#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include "server.h"

/* The slots are zero pages until used, so a large table costs only what
 * the live sessions touch; shared, they cost a session nothing that the
 * listener writes after its fork. A session writes its login byte, and
 * behind a balancer the key of the client that its header names, into
 * its own slot. */
void table_open(const struct server_limits *limits)
{
	int size = limits->max_sessions > 0 &&
				   limits->max_sessions < SESSION_TABLE_MAX ?
			   limits->max_sessions :
			   SESSION_TABLE_MAX;
	size_t bytes = sizeof(struct table_shared) +
		       (size_t)size * (sizeof(struct session_slot) + 1);
	int fd = memfd_create("chatkit-sessions", MFD_CLOEXEC);
	void *area;
	static const char failed[] = "Cannot make the table of sessions.\n";

	if (fd < 0 || ftruncate(fd, (off_t)bytes) < 0)
		start_failure(failed, "cannot make the table of sessions",
			      errno);
	area = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (area == MAP_FAILED)
		start_failure(failed, "cannot make the table of sessions",
			      errno);
	gl_sessions.shared = (struct table_shared *)area;
	gl_sessions.shared->magic = TABLE_MAGIC;
	gl_sessions.shared->head_size = sizeof(struct table_shared);
	gl_sessions.shared->slot_size = sizeof(struct session_slot);
	gl_sessions.shared->size = size;
	gl_sessions.slots = (struct session_slot *)(gl_sessions.shared + 1);
	gl_sessions.logged_in =
		(volatile unsigned char *)(gl_sessions.slots + size);
	gl_sessions.fd = fd;
}
