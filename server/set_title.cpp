#include "server.h"
#include "title.h"

/* The bytes past the new title are zeroed only as far as the last one
 * reached, so that an update costs the length of the titles, not of the
 * whole area. */
void set_title(const char *a, const char *b, const char *c, const char *d)
{
	const char *parts[] = { gl_title.name, ": ", a, b, c, d };
	char *t = gl_title.start;
	int max = gl_title.size - 1;
	int n = 0;

	if (!t || max <= 0)
		return;
	for (const char *p : parts)
		for (; p && *p && n < max; p++)
			t[n++] = *p;
	for (int i = n; i < gl_title.used && i < gl_title.size; i++)
		t[i] = '\0';
	gl_title.used = n;
}
