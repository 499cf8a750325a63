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
extern struct title_area gl_title;

#endif
