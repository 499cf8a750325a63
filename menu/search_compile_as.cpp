#include <errno.h>
#include <stdlib.h>
#include <wctype.h>
#include "menu.h"

namespace {

bool blank(char c)
{
	return c == ' ' || c == '\t';
}

bool escapable(char c)
{
	return blank(c) || c == '\\' || c == '^' || c == '!' || c == '$' ||
	       c == '\'' || c == '|';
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

bool is(const raw_term *raw, size_t k, char c)
{
	return raw->bytes[k] == c && !raw->plain[k];
}

/* Reads the characters of the bytes from to end of raw into t's
 * characters at chars, folded unless one of them has a case of its own
 * (smart case). */
void read_chars(const raw_term *raw, size_t from, size_t end, wint_t *chars,
		menu_term *t)
{
	size_t at = from;

	t->chars = chars;
	t->length = 0;
	t->exact_case = 0;
	while (at < end) {
		menu_cell cell;

		search_cell(raw->bytes + at, end - at, &cell);
		chars[t->length++] = cell.ch;
		if (cell.fold != cell.ch)
			t->exact_case = 1;
		at += cell.bytes;
	}
	if (!t->exact_case) {
		at = from;
		for (int k = 0; k < t->length; k++) {
			menu_cell cell;

			search_cell(raw->bytes + at, end - at, &cell);
			chars[k] = cell.fold;
			at += cell.bytes;
		}
	}
}

/* The ASCII bytes that, as a character of their own, match the
 * character c of t: what a word must hold for t to match it. */
void quick_of(const menu_term *t, wint_t c, int literal,
	      unsigned long long *quick)
{
	quick[0] = quick[1] = 0;
	for (int b = 0; b < 0x80; b++) {
		char byte = (char)b;
		menu_cell cell;

		search_cell(&byte, 1, &cell);
		wint_t w = t->exact_case ? cell.ch : cell.fold;

		if (w == c || (!literal && search_strip(w) == c))
			quick[b >> 6] |= 1ull << (b & 63);
	}
}

void make_term(const raw_term *raw, int flags, wint_t *chars,
	       unsigned long long *quick, menu_term *t)
{
	size_t from = 0;
	size_t end = raw->length;
	bool flip;

	t->exclude = end > 0 && is(raw, 0, '!');
	from += (size_t)t->exclude;
	flip = from < end && is(raw, from, '\'');
	from += (size_t)flip;
	t->at_start = !flip && from < end && is(raw, from, '^');
	from += (size_t)t->at_start;
	t->at_end = end > from && is(raw, end - 1, '$');
	end -= (size_t)t->at_end;
	if (from == end) {
		t->exclude = t->at_start = t->at_end = 0;
		flip = false;
		from = 0;
		end = raw->length;
	}
	if (t->at_start || t->at_end)
		t->fuzzy = 0;
	else if (t->exclude)
		t->fuzzy = flip;
	else
		t->fuzzy = !(flags & MENU_SEARCH_EXACT) != flip;
	read_chars(raw, from, end, chars, t);
	for (int k = 0; k < t->length; k++)
		quick_of(t, t->chars[k], flags & MENU_SEARCH_LITERAL, quick + 2 * k);
	t->quick = quick;
}

}

int search_compile_as(menu_search *search, const char *query, size_t length,
		      int flags)
{
	/* At most one term for every two bytes and one character a byte:
	 * one block holds them, their quick tables and the room to resolve
	 * a term in. */
	size_t most = length / 2 + 1;
	size_t size = most * sizeof(menu_term) +
		      length * 2 * sizeof(unsigned long long) +
		      length * sizeof(wint_t) + length * (1 + sizeof(bool));
	char *block;
	unsigned long long *quick;
	wint_t *chars;
	raw_term raw;
	size_t at = 0;
	int group = -1;
	bool joined = false;

	search->terms = NULL;
	search->count = 0;
	search->literal = (flags & MENU_SEARCH_LITERAL) != 0;
	if (length == 0)
		return 0;
	block = (char *)malloc(size);
	if (!block) {
		errno = ENOMEM;
		return -1;
	}
	search->terms = (menu_term *)block;
	quick = (unsigned long long *)(block + most * sizeof(menu_term));
	chars = (wint_t *)(quick + 2 * length);
	raw.plain = (bool *)(chars + length);
	raw.bytes = (char *)(raw.plain + length);
	while (at < length) {
		menu_term *t = &search->terms[search->count];

		while (at < length && blank(query[at]))
			at++;
		if (at == length)
			break;
		read_term(query, length, &at, &raw);
		/* A "|" joins the terms on either side of it. */
		if (raw.length == 1 && is(&raw, 0, '|')) {
			joined = group >= 0;
			continue;
		}
		make_term(&raw, flags, chars, quick, t);
		if (!joined)
			group++;
		t->group = group;
		joined = false;
		chars += t->length;
		quick += 2 * t->length;
		search->count++;
	}
	return 0;
}
