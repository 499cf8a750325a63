/*
 * A user's program under memcheck: strings that end at, or just before,
 * the end of their heap blocks, through every string routine. The block-
 * wise routines read on past the NUL, within the block's last chunk or
 * group, and so past the block: memcheck reports those reads unless given
 * the library's suppression file. Exits 1 on a wrong result.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "my.h"

namespace {

int failures;

void expect(bool ok, const char *what, size_t len, size_t slack)
{
	if (!ok && failures++ < 10)
		fprintf(stderr, "%s: wrong for length %zu, %zu bytes left in the block\n", what,
			len, slack);
}

/* A block holding exactly the string and `slack` bytes after its NUL. */
char *heap_string(size_t len, size_t slack, char fill)
{
	char *s = (char *)malloc(len + 1 + slack);

	memset(s, fill, len);
	memset(s + len, 0, 1 + slack);
	return s;
}

}

int main(void)
{
	for (size_t len = 0; len <= 300; len += (len < 70 ? 1 : 23))
		for (size_t slack = 0; slack < 3; slack++) {
			char *s = heap_string(len, slack, 'a');
			char *t = heap_string(len, slack, 'a');
			char *dst = (char *)malloc(len + 1);
			char *words[] = {s, t, NULL};
			char *r;
			char **v;

			expect(my_strlen(s) == (int)len, "my_strlen", len, slack);
			expect(my_strindex(s, 'b') == -1 && !my_strfind(s, 'b'), "my_strindex", len, slack);
			expect(my_strrindex(s, 'a') == (int)len - 1 && my_strrfind(s, 'a') == (len ? s + len - 1 : NULL),
			       "my_strrindex", len, slack);
			expect(my_strcmp(s, t) == 0 && my_strncmp(s, t, (int)len + 1) == 0, "my_strcmp", len,
			       slack);
			expect(my_strcpy(dst, s) == dst && strcmp(dst, s) == 0, "my_strcpy", len, slack);
			expect(my_strncpy(dst, s, (int)len + 8) == dst && strcmp(dst, s) == 0, "my_strncpy", len,
			       slack);
			r = my_strdup(s);
			expect(r && strcmp(r, s) == 0, "my_strdup", len, slack);
			free(r);
			r = my_strconcat(s, t);
			expect(r && strlen(r) == 2 * len, "my_strconcat", len, slack);
			free(r);
			r = my_strnconcat(s, t, (int)len + 8);
			expect(r && strlen(r) == 2 * len, "my_strnconcat", len, slack);
			free(r);
			expect(my_revstr(s) == (int)len, "my_revstr", len, slack);
			v = my_str2vect(s);
			expect(v && (len ? v[0] && !v[1] : !v[0]), "my_str2vect", len, slack);
			for (char **w = v; w && *w; w++)
				free(*w);
			free(v);
			r = my_vect2str(words);
			expect(r && strlen(r) == 2 * len + 1, "my_vect2str", len, slack);
			free(r);
			expect(my_vect_size(words) == (int)(2 * len + 2), "my_vect_size", len, slack);
			free(dst);
			free(t);
			free(s);
		}
	return failures ? 1 : 0;
}
