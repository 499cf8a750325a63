#ifndef TITLE_H
#define TITLE_H

/* The memory that the process title is written over (see title_init in
 * server.h). */
struct title_area {
	char *start;		/* NULL before title_init */
	int size;		/* bytes there, the last one kept NUL */
	const char *name;	/* the program's name */
	char **env;		/* the copies of the environment's strings,
				 * kept here, since removing a variable
				 * forgets its string */
};
/* Thread-local for the reason gl_env is (server.h): a session writes
 * it with every title, and in a page of its own it would cost each
 * session a copy of that page. */
extern thread_local struct title_area gl_title;

#endif
