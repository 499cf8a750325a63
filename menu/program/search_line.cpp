#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include "my.h"
#include "program.h"

namespace {

/* The search in force, made from gl_view.search whenever it changes. */
menu_search compiled;

/* The bytes still to come of a character that the search line had no
 * room for: they are dropped with it, so that the line never ends in
 * part of a character. */
int dropping;

/* Sets the shown words by the search text. Narrowing looks only at the
 * words shown already: a word that the shorter search hides, the longer
 * one hides too. */
void filter(bool narrowing)
{
	menu_search next;
	int from = narrowing && gl_view.shown ? gl_view.nshown : gl_env.count;
	int *shown;
	int n = 0;

	/* Out of memory, the filter stays as it was: wider, not wrong. */
	if (search_compile(&next, gl_view.search,
			   (size_t)gl_view.search_length) < 0)
		return;
	search_free(&compiled);
	compiled = next;
	if (compiled.count == 0) {
		free(gl_view.shown);
		gl_view.shown = NULL;
		gl_view.nshown = gl_env.count;
		return;
	}
	shown = (int *)malloc(sizeof *shown * (size_t)(from > 0 ? from : 1));
	if (!shown)
		return;
	for (int k = 0; k < from; k++) {
		int i = narrowing && gl_view.shown ? gl_view.shown[k] : k;

		if (search_holds(search_text(i)))
			shown[n++] = i;
	}
	free(gl_view.shown);
	gl_view.shown = shown;
	gl_view.nshown = n;
}

/* Takes back the last character: in a multibyte locale, the bytes that
 * continue a UTF-8 character go with it. */
void take_back(void)
{
	int n = gl_view.search_length;

	if (n == 0)
		return;
	n--;
	if (MB_CUR_MAX > 1)
		while (n > 0 && ((unsigned char)gl_view.search[n] & 0xc0) == 0x80)
			n--;
	gl_view.search_length = n;
	gl_view.search[n] = '\0';
}

/* The bytes of the UTF-8 character that the byte c starts, 1 for any
 * other byte. */
int char_bytes(unsigned char c)
{
	if (MB_CUR_MAX == 1 || c < 0xc0)
		return 1;
	return c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
}

}

int search_add(char c)
{
	unsigned char b = (unsigned char)c;
	bool narrows;

	if (dropping > 0 && (b & 0xc0) == 0x80 && MB_CUR_MAX > 1) {
		dropping--;
		return 0;
	}
	dropping = 0;
	/* No word holds a NUL byte, and the search text is a string. */
	if (!c)
		return 0;
	if (gl_view.search_length + char_bytes(b) > MENU_SEARCH_MAX) {
		dropping = char_bytes(b) - 1;
		return 0;
	}
	narrows = search_narrows(gl_view.search, (size_t)gl_view.search_length, c);
	gl_view.search[gl_view.search_length++] = c;
	gl_view.search[gl_view.search_length] = '\0';
	filter(narrows);
	return 1;
}

int search_holds(const char *text)
{
	return search_match(&compiled, text, strlen(text));
}

int search_opens(unsigned char c)
{
	return c > ' ' && c != 0x7f;
}

void search_start(const char *query)
{
	if (!query)
		return;
	gl_view.search_length = (int)strlen(query);
	memcpy(gl_view.search, query, (size_t)gl_view.search_length + 1);
	filter(false);
}

void search_typing(void)
{
	dropping = 0;
}

int search_empty(void)
{
	dropping = 0;
	if (gl_view.search_length == 0)
		return 0;
	gl_view.search_length = 0;
	gl_view.search[0] = '\0';
	filter(false);
	return 1;
}

int search_back(void)
{
	dropping = 0;
	if (gl_view.search_length == 0)
		return 0;
	take_back();
	filter(false);
	return 1;
}

int search_delete_word(void)
{
	int n = gl_view.search_length;

	dropping = 0;
	while (n > 0 && (gl_view.search[n - 1] == ' ' || gl_view.search[n - 1] == '\t'))
		n--;
	while (n > 0 && gl_view.search[n - 1] != ' ' && gl_view.search[n - 1] != '\t')
		n--;
	if (n == gl_view.search_length)
		return 0;
	gl_view.search_length = n;
	gl_view.search[n] = '\0';
	filter(false);
	return 1;
}

int search_draw(int columns)
{
	if (columns < 1)
		return 0;
	frame_byte('/');
	return 1 + (columns > 1 ? frame_word(gl_view.search, columns - 1) : 0);
}
