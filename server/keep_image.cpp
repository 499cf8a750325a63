#include <stdlib.h>
#include <unistd.h>

#include "my.h"
#include "server.h"

struct listener_image gl_image;

/* The file itself, not argv[0]: the server may have been started by a
 * relative path from a directory it has left, or through PATH. A file
 * replaced since (a new inode at the same path) is what a reload runs;
 * readlink says " (deleted)" of a file removed before this start, which
 * then fails to run and is logged. */
void keep_image(int argc, char **argv)
{
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);

	if (n > 0) {
		path[n] = '\0';
		gl_image.path = my_strdup(path);
	}
	gl_image.argv = (char **)calloc((size_t)argc + 1, sizeof(char *));
	for (int i = 0; gl_image.argv && i < argc; i++)
		gl_image.argv[i] = my_strdup(argv[i]);
}
