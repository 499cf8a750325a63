#include <stdlib.h>
#include <unistd.h>

#include "my.h"
#include "server.h"
#include "title.h"

thread_local struct title_area gl_title;

/* The moved environment's arrays stay the process's own even after a
 * setenv gives environ a larger one (a reload's hand-over does), and
 * whether or not a leak checker looks into thread-local storage, so they
 * are never taken for a leak. Written once, before any fork; not static,
 * so that the stores are kept though nothing here reads them. */
char **gl_title_moved_environ;
char **gl_title_moved_copies;

/* The kernel shows, as the command line, the memory from the first
 * argument's start; the strings of the arguments and then of the
 * environment follow each other there, each after the other's NUL. All
 * of them that do are room for the title, once moved. */
void title_init(int argc, char **argv)
{
	char *start;
	char *end;
	int envc = 0;
	char **env;

	if (argc <= 0 || !argv[0])
		return;
	start = end = argv[0];
	for (int i = 0; i < argc; i++)
		if (argv[i] == end)
			end += my_strlen(argv[i]) + 1;
	while (environ[envc])
		envc++;
	for (int i = 0; i < envc; i++)
		if (environ[i] == end)
			end += my_strlen(environ[i]) + 1;
	env = (char **)calloc((size_t)envc + 1, sizeof(char *));
	gl_title.env = (char **)calloc((size_t)envc + 1, sizeof(char *));
	gl_title_moved_copies = gl_title.env;
	if (!env || !gl_title.env)
		return;
	for (int i = 0; i < envc; i++)
		if (!(env[i] = gl_title.env[i] = my_strdup(environ[i])))
			return;
	for (int i = 0; i < argc; i++)
		if (!(argv[i] = my_strdup(argv[i])))
			return;
	environ = gl_title_moved_environ = env;
	gl_title.name = argv[0];
	for (const char *c = argv[0]; *c; c++)
		if (*c == '/')
			gl_title.name = c + 1;
	gl_title.start = start;
	gl_title.size = (int)(end - start);
	for (char *c = start; c < end; c++)
		*c = '\0';
}
