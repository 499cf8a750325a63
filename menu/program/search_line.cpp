#include <poll.h>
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

/* The search text that the shown words are those of. */
char applied[MENU_SEARCH_MAX + 1];
int applied_length;

/* Set when memory ran out: the shown words are not those of the search
 * applied, which then narrows nothing. */
bool stale;

bool applied_is_typed(void)
{
	return applied_length == gl_view.search_length &&
	       !memcmp(applied, gl_view.search, (size_t)applied_length);
}

/* Whether the search typed is the one the shown words are of with bytes
 * after it that each narrow it: then a word that the shorter search
 * hides, the longer one hides too, and only the words shown need a look. */
bool narrows_applied(void)
{
	if (!gl_view.shown || stale || gl_view.search_length < applied_length ||
	    memcmp(applied, gl_view.search, (size_t)applied_length))
		return false;
	for (int k = applied_length; k < gl_view.search_length; k++)
		if (!search_narrows(gl_view.search, (size_t)k, gl_view.search[k]))
			return false;
	return true;
}

/* The shown words are those of the search typed. */
bool applied_now(void)
{
	memcpy(applied, gl_view.search, (size_t)gl_view.search_length);
	applied_length = gl_view.search_length;
	stale = false;
	return true;
}

/* The search typed is taken as done, so that it is not tried again at
 * every key; the words shown stay as they were, and no search narrows
 * them. */
bool out_of_memory(void)
{
	applied_now();
	stale = true;
	return true;
}

/* The shown words' elements in the input's order (reversed with
 * --tac), as a search of every word takes them; NULL when memory runs
 * out. The shown list is in the ranking's order, which scatters over the
 * words: a search that narrows it reads the words, and the elements, as
 * they lie in memory instead, one after another, not a cache miss each. */
int *shown_in_input_order(void)
{
	int count = gl_env.count;
	size_t words = ((size_t)count + 63) / 64;
	unsigned long long *bits =
		(unsigned long long *)calloc(words ? words : 1, sizeof *bits);
	int *order = (int *)malloc(sizeof *order *
				   (size_t)(gl_view.nshown > 0 ? gl_view.nshown : 1));
	int n = 0;

	if (!bits || !order) {
		free(bits);
		free(order);
		return NULL;
	}
	for (int k = 0; k < gl_view.nshown; k++) {
		unsigned i = (unsigned)view_at(k);

		bits[i / 64] |= 1ull << (i % 64);
	}
	for (size_t w = 0; w < words; w++) {
		size_t at = gl_options.tac ? words - 1 - w : w;

		for (unsigned long long b = bits[at]; b;) {
			int bit = gl_options.tac ? 63 - __builtin_clzll(b)
						 : __builtin_ctzll(b);

			order[n++] = (int)(at * 64) + bit;
			b &= ~(1ull << bit);
		}
	}
	free(bits);
	return order;
}

/* Sets the shown words by the search text. With may_wait, a key that
 * comes in before the end stops it: false, and nothing has changed. */
bool filter(bool may_wait)
{
	menu_search next;
	bool narrowing = narrows_applied();
	int from = narrowing ? gl_view.nshown : gl_env.count;
	menu_rank *keys;
	int *order;
	int n;

	/* Out of memory, the shown words stay those of the search before
	 * (the search line shows what was typed), and none narrows them. */
	if (search_compile_as(&next, gl_view.search,
			      (size_t)gl_view.search_length, search_flags()) < 0)
		return out_of_memory();
	if (next.count == 0) {
		search_free(&compiled);
		compiled = next;
		rank_clear();
		return applied_now();
	}
	keys = (menu_rank *)malloc(sizeof *keys * (size_t)(from > 0 ? from : 1));
	order = narrowing ? shown_in_input_order() : NULL;
	if (!keys || (narrowing && !order)) {
		free(keys);
		search_free(&next);
		return out_of_memory();
	}
	n = score_words(&next, order, from, keys, may_wait);
	free(order);
	if (n < 0) {
		free(keys);
		search_free(&next);
		return false;
	}
	if (rank_show(keys, n) < 0) {
		search_free(&next);
		return out_of_memory();
	}
	search_free(&compiled);
	compiled = next;
	return applied_now();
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
	gl_view.search[gl_view.search_length++] = c;
	gl_view.search[gl_view.search_length] = '\0';
	return 1;
}

int search_score_of(const menu_search *search, int i)
{
	const menu_element *e = &gl_env.elements[i];
	const char *text = search_text(i);

	return search_score(search, text,
			    text == e->text ? (size_t)e->length : strlen(text));
}

int search_holds(int i)
{
	return search_score_of(&compiled, i);
}

int search_marks_of(int i, menu_mark *marks, int most)
{
	const char *text = search_text(i);

	return search_marks(&compiled, text, strlen(text), marks, most);
}

int search_apply(int may_wait)
{
	return !applied_is_typed() && filter(may_wait);
}

int search_opens(unsigned char c)
{
	return c > ' ' && c != 0x7f;
}

void search_start(const char *query)
{
	if (query) {
		gl_view.search_length = (int)strlen(query);
		memcpy(gl_view.search, query, (size_t)gl_view.search_length + 1);
		filter(false);
	}
	/* The cursor starts on the first word shown: the best one. */
	if (!gl_view.shown)
		gl_view.nshown = gl_env.count;
	gl_view.pos = 0;
	if (gl_view.nshown > 0)
		gl_env.cursor = view_at(0);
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
	return 1;
}

int search_back(void)
{
	dropping = 0;
	if (gl_view.search_length == 0)
		return 0;
	take_back();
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
	return 1;
}

int search_draw(int columns)
{
	if (columns < 1)
		return 0;
	frame_byte('/');
	return 1 + (columns > 1 ? frame_word(gl_view.search, columns - 1) : 0);
}
