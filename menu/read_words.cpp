#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include "menu.h"

namespace {

/* Builds the vector in front of the text, in one block, so that the
 * caller frees one pointer. */
char **split_lines(char *text, size_t size, int *count)
{
	size_t lines = count_lines(text, size, '\n');
	size_t words = 0;
	char **vector;
	char *copy;
	char *end;

	if (lines > (size_t)0x7fffffff - 1) {
		errno = ENOMEM;
		return NULL;
	}
	vector = (char **)malloc((lines + 1) * sizeof *vector + size + 1);
	if (!vector)
		return NULL;
	copy = (char *)(vector + lines + 1);
	memcpy(copy, text, size);
	copy[size] = '\0';
	end = copy + size;
	for (char *line = copy; line < end;) {
		int plain;
		char *stop = cut_line(line, end, '\n', &plain);

		/* A line that starts with a NUL byte is empty as a word. */
		if (*line)
			vector[words++] = line;
		line = stop + 1;
	}
	vector[words] = NULL;
	*count = (int)words;
	return vector;
}

}

char **read_words(int fd, int *count)
{
	size_t size;
	char *text = read_input(fd, &size);
	char **vector;

	*count = 0;
	if (!text)
		return NULL;
	vector = split_lines(text, size, count);
	free(text);
	return vector;
}
