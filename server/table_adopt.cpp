#include <sys/mman.h>
#include <sys/stat.h>

#include "server.h"

/* The head is read alone first: its size says how much to map, and its
 * layout words whether this image can read the rest at all. */
int table_adopt(int fd)
{
	struct stat st;
	struct table_shared *head;
	size_t bytes;
	void *area;

	if (fd < 0 || fstat(fd, &st) < 0 ||
	    (size_t)st.st_size < sizeof(struct table_shared))
		return -1;
	head = (struct table_shared *)mmap(NULL, sizeof(struct table_shared),
					   PROT_READ, MAP_SHARED, fd, 0);
	if (head == MAP_FAILED)
		return -1;
	bool same = head->magic == TABLE_MAGIC &&
		    head->head_size == sizeof(struct table_shared) &&
		    head->slot_size == sizeof(struct session_slot) &&
		    head->size > 0 && head->size <= SESSION_TABLE_MAX;
	int size = head->size;
	munmap(head, sizeof(struct table_shared));
	bytes = sizeof(struct table_shared) +
		(size_t)size * (sizeof(struct session_slot) + 1);
	if (!same || (size_t)st.st_size < bytes)
		return -1;
	area = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (area == MAP_FAILED)
		return -1;
	gl_sessions.shared = (struct table_shared *)area;
	gl_sessions.slots = (struct session_slot *)(gl_sessions.shared + 1);
	gl_sessions.logged_in =
		(volatile unsigned char *)(gl_sessions.slots + size);
	gl_sessions.fd = fd;
	return 0;
}
