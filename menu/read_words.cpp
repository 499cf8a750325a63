#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include "menu.h"

namespace {

/* Builds the vector in front of the text, in one block, so that the
 * caller frees one pointer. */
char **split_lines(char *text, size_t size, int *count)
{
	size_t words = 0;
	size_t i;
	char **vector;
	char *copy;
	char *line;

	for (i = 0; i < size; i++)
		if (text[i] != '\n' && (i == 0 || text[i - 1] == '\n'))
			words++;
	if (words > (size_t)0x7fffffff - 1) {
		errno = ENOMEM;
		return NULL;
	}
	vector = (char **)malloc((words + 1) * sizeof *vector + size + 1);
	if (!vector)
		return NULL;
	copy = (char *)(vector + words + 1);
	memcpy(copy, text, size);
	copy[size] = '\0';
	words = 0;
	line = copy;
	for (i = 0; i <= size; i++) {
		if (i < size && copy[i] != '\n')
			continue;
		copy[i] = '\0';
		/* A line that starts with a NUL byte is empty as a word. */
		if (*line)
			vector[words++] = line;
		line = copy + i + 1;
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
