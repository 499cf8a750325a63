#include <stdlib.h>

#include "my.h"

namespace {
int is_sep(char c)
{
	return c == '\t' || c == ' ' || c == '\n';
}

char **release(char **vect, size_t built)
{
	while (built)
		free(vect[--built]);
	free(vect);
	return NULL;
}
}

/* The words are counted first so that the array is allocated once, at its
 * final size. */
char **my_str2vect(const char *str)
{
	size_t words = 0;
	size_t w = 0;
	char **vect;

	if (!str)
		return NULL;
	for (const char *p = str; *p; p++)
		if (!is_sep(*p) && (p == str || is_sep(p[-1])))
			words++;
	vect = (char **)malloc((words + 1) * sizeof(*vect));
	if (!vect)
		return NULL;
	for (const char *p = str;; ) {
		const char *end;

		while (is_sep(*p))
			p++;
		if (!*p)
			break;
		for (end = p; *end && !is_sep(*end); end++)
			;
		vect[w] = (char *)malloc((size_t)(end - p) + 1);
		if (!vect[w])
			return release(vect, w);
		my_strncpy(vect[w++], p, (int)(end - p));
		p = end;
	}
	vect[w] = NULL;
	return vect;
}
