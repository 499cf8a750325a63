#include <stdint.h>
#include <stdlib.h>

#include "my.h"
#include "scan.h"

namespace {
char **release(char **vect, size_t built)
{
	while (built)
		free(vect[--built]);
	free(vect);
	return NULL;
}
}

/* The words are counted first so that the array is allocated once, at its
 * final size; the count also refuses a string too long for an int, before
 * anything is allocated. */
SCAN_NO_ASAN char **my_str2vect(const char *str)
{
	size_t words;
	size_t w = 0;
	char **vect;
	bool exact_path;

	if (!str)
		return NULL;
	exact_path = scan_exact();
	words = count_words(exact_path, str, TOO_LONG);
	if (words == SIZE_MAX)
		return NULL;
	vect = (char **)malloc((words + 1) * sizeof(*vect));
	if (!vect)
		return NULL;
	for (const char *p = skip_seps(exact_path, str); *p; p = skip_seps(exact_path, p)) {
		const char *end = word_end(exact_path, p);

		vect[w] = (char *)malloc((size_t)(end - p) + 1);
		if (!vect[w])
			return release(vect, w);
		/* Copied here, not through my_strncpy: a bad read in it is then
		 * reported two frames, not three, below the caller, which
		 * memcheck's four frames keep apart from its other calls. */
		vect[w][copy_word(exact_path, vect[w], p, (size_t)(end - p))] = '\0';
		w++;
		p = end;
	}
	vect[w] = NULL;
	return vect;
}
