/*
 * Run under memcheck: every string routine on heap strings whose block
 * goes on, unwritten, past the NUL. The routines read ahead in aligned
 * blocks, up to 127 bytes past the chunk that holds the NUL, so they load
 * those unwritten bytes; memcheck must still find every decision made on
 * written bytes alone, or it reports a jump on uninitialised values.
 * (The blocks leave room for the reads: past the end of a heap block
 * memcheck would report the read itself, harmless as it is within the
 * page.) Exits 1 on a wrong result; memcheck's own exit code reports the
 * rest.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "my.h"

namespace {

int failures;

void expect(bool ok, const char *what, size_t len, size_t off)
{
	if (!ok && failures++ < 10)
		fprintf(stderr, "%s: wrong for length %zu at offset %zu\n", what, len, off);
}

/* A block of off + len + 1 + 256 bytes of which only the string is
 * written. */
char *unwritten_around(size_t off, size_t len, char fill)
{
	char *block = (char *)malloc(off + len + 257);

	memset(block + off, fill, len);
	block[off + len] = '\0';
	return block;
}

}

int main(void)
{
	for (size_t len = 0; len <= 300; len += (len < 80 ? 1 : 37))
		for (size_t off = 0; off < 16; off++) {
			char *block = unwritten_around(off, len, 'a');
			char *s = block + off;
			char *other = unwritten_around(15 - off, len, 'a');
			char *t = other + 15 - off;
			char *dst = (char *)malloc(len + 257);
			char *r;
			char **v;

			expect(my_strlen(s) == (int)len, "my_strlen", len, off);
			expect(my_strindex(s, 'b') == -1 && my_strfind(s, 'b') == NULL, "my_strindex",
			       len, off);
			expect(my_strrindex(s, 'a') == (int)len - 1, "my_strrindex", len, off);
			expect(my_strrfind(s, 'b') == NULL, "my_strrfind", len, off);
			expect(my_strcmp(s, t) == 0 && my_strncmp(s, t, (int)len + 5) == 0, "my_strcmp",
			       len, off);
			expect(my_strcpy(dst, s) == dst && memcmp(dst, s, len + 1) == 0, "my_strcpy",
			       len, off);
			expect(my_strncpy(dst, s, (int)len + 3) == dst && memcmp(dst, s, len + 1) == 0,
			       "my_strncpy", len, off);
			r = my_strdup(s);
			expect(r && memcmp(r, s, len + 1) == 0, "my_strdup", len, off);
			free(r);
			r = my_strconcat(s, t);
			expect(r && strlen(r) == 2 * len, "my_strconcat", len, off);
			free(r);
			r = my_strnconcat(s, t, (int)len + 9);
			expect(r && strlen(r) == 2 * len, "my_strnconcat", len, off);
			free(r);
			expect(my_revstr(s) == (int)len, "my_revstr", len, off);
			v = my_str2vect(s);
			expect(v && (len ? v[0] && !v[1] : !v[0]), "my_str2vect", len, off);
			for (char **w = v; w && *w; w++)
				free(*w);
			free(v);
			{
				/* The words of a split are blocks of their exact size:
				 * joined here are words with room after them. */
				char *words[] = {s, t, NULL};

				r = my_vect2str(words);
				expect(r && strlen(r) == 2 * len + 1, "my_vect2str", len, off);
				expect(my_vect_size(words) == (int)(2 * len + 2), "my_vect_size", len, off);
				free(r);
			}
			free(dst);
			free(other);
			free(block);
		}
	return failures ? 1 : 0;
}
