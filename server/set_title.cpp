#include "server.h"
#include "title.h"

/* The bytes past the new title are zeroed only as far as the last title
 * reached (its end is its first NUL: title_init zeroed the rest), so an
 * update costs the length of the titles, not of the whole area, and
 * writes nothing but the title itself: no variable of a session's is
 * touched, no page copied for it. */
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
	for (int i = n; i < max && t[i]; i++)
		t[i] = '\0';
}
