#include <errno.h>
#include <stdlib.h>
#include "menu.h"

namespace {

bool blank(char c)
{
	return c == ' ' || c == '\t';
}

bool escapable(char c)
{
	return blank(c) || c == '\\' || c == '^' || c == '!' || c == '$';
}

/* The bytes of one term with its backslashes resolved; plain[k] tells
 * whether byte k was made plain by one, so that it ties nothing. */
struct raw_term {
	char *bytes;
	bool *plain;
	size_t length;
};

/* Reads the term that starts at query[*at] into raw and moves *at past
 * it. */
void read_term(const char *query, size_t length, size_t *at, raw_term *raw)
{
	size_t i = *at;

	raw->length = 0;
	while (i < length && !blank(query[i])) {
		bool plain = query[i] == '\\' && i + 1 < length &&
			     escapable(query[i + 1]);

		if (plain)
			i++;
		raw->bytes[raw->length] = query[i];
		raw->plain[raw->length++] = plain;
		i++;
	}
	*at = i;
}

/* Folds the bytes from to end of raw into t's characters at chars. */
void fold_term(const raw_term *raw, size_t from, size_t end, wint_t *chars,
	       menu_term *t)
{
	t->chars = chars;
	t->length = 0;
	while (from < end) {
		size_t used;

		chars[t->length++] = search_fold(raw->bytes + from, end - from, &used);
		from += used;
	}
}

void make_term(const raw_term *raw, wint_t *chars, menu_term *t)
{
	size_t from = 0;
	size_t end = raw->length;

	t->exclude = end > 0 && raw->bytes[0] == '!' && !raw->plain[0];
	from += (size_t)t->exclude;
	t->at_start = from < end && raw->bytes[from] == '^' && !raw->plain[from];
	from += (size_t)t->at_start;
	t->at_end = end > from && raw->bytes[end - 1] == '$' &&
		    !raw->plain[end - 1];
	end -= (size_t)t->at_end;
	if (from == end) {
		t->exclude = t->at_start = t->at_end = 0;
		from = 0;
		end = raw->length;
	}
	fold_term(raw, from, end, chars, t);
}

}

int search_compile(menu_search *search, const char *query, size_t length)
{
	/* At most one term for every two bytes and one character a byte:
	 * one block holds them and the room to resolve a term in. */
	size_t most = length / 2 + 1;
	size_t size = most * sizeof(menu_term) + length * sizeof(wint_t) +
		      length * (1 + sizeof(bool));
	char *block;
	wint_t *chars;
	raw_term raw;
	size_t at = 0;

	search->terms = NULL;
	search->count = 0;
	if (length == 0)
		return 0;
	block = (char *)malloc(size);
	if (!block) {
		errno = ENOMEM;
		return -1;
	}
	search->terms = (menu_term *)block;
	chars = (wint_t *)(block + most * sizeof(menu_term));
	raw.plain = (bool *)(chars + length);
	raw.bytes = (char *)(raw.plain + length);
	while (at < length) {
		menu_term *t = &search->terms[search->count];

		while (at < length && blank(query[at]))
			at++;
		if (at == length)
			break;
		read_term(query, length, &at, &raw);
		make_term(&raw, chars, t);
		chars += t->length;
		search->count++;
	}
	return 0;
}
