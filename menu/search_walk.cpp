#include <limits.h>
#include <stdlib.h>
#include <wctype.h>
#include "menu.h"

/*
 * The score of a word is the sum of the scores of its groups; a group
 * scores as the best of its terms that match, a term turned round 0.
 * A term scores its characters where they matched:
 *
 *   MATCH          16 for every character matched;
 *   BONUS_START    10 for a character at the word's start,
 *   BONUS_BOUNDARY  9 after "/", "_", "-", ".", a space or a tab,
 *   BONUS_CAMEL     7 for an uppercase letter after a lowercase one,
 *                  counted FIRST_FACTOR (2) times for the term's first
 *                  character, so that a term that starts where a part
 *                  of the word starts comes first;
 *   a character right after the one matched before it takes the best of
 *   its own bonus, the bonus of the first character of its run and
 *   BONUS_CONSECUTIVE (5), so that a run that begins at a boundary keeps
 *   the boundary's bonus;
 *   GAP_START (3) for each gap between two matched characters, and
 *   GAP_EXTEND (1) for each character of a gap after its first.
 *
 * An exact term scores its best place by the same rules. A fuzzy term is
 * aligned where it scores best, over the characters of a word of at most
 * MENU_SCORE_SPAN bytes (a table of characters x positions, and only the
 * positions between the first place its first character can take and
 * the last place its last one can); a longer word is read once from the
 * left and each character matched at its first place. Before either, the
 * bytes of the word are run through once to see that each character of
 * the term may be there in order (its quick table: an ASCII byte that
 * matches, or any byte from 0x80 on), which turns most words away at the
 * cost of a look at each byte.
 */

namespace {

const int MATCH = 16;
const int BONUS_START = 10;
const int BONUS_BOUNDARY = 9;
const int BONUS_CAMEL = 7;
const int BONUS_CONSECUTIVE = 5;
const int FIRST_FACTOR = 2;
const int GAP_START = 3;
const int GAP_EXTEND = 1;

/* Below every score, and far enough above INT_MIN to take away from. */
const int NONE = INT_MIN / 4;

enum { OTHER, LOWER, UPPER, DELIMITER, BEFORE };

constexpr int ascii_class_of(unsigned c)
{
	if (c >= 'a' && c <= 'z')
		return LOWER;
	if (c >= 'A' && c <= 'Z')
		return UPPER;
	if (c == '/' || c == '_' || c == '-' || c == '.' || c == ' ' ||
	    c == '\t')
		return DELIMITER;
	return OTHER;
}

/* The classes of the ASCII characters, looked up: a class is wanted for
 * every byte of every word that may match. */
struct ascii_classes {
	unsigned char of[128];

	constexpr ascii_classes() : of()
	{
		for (unsigned c = 0; c < 128; c++)
			of[c] = (unsigned char)ascii_class_of(c);
	}
};

constexpr ascii_classes ascii_class;

inline int class_of(wint_t c)
{
	if (c < 0x80)
		return ascii_class.of[c];
	if (c >= MENU_FOLD_RAW)
		return OTHER;
	return iswupper(c) ? UPPER : iswlower(c) ? LOWER : OTHER;
}

constexpr int bonus_of(int before, int now)
{
	if (before == BEFORE)
		return BONUS_START;
	if (before == DELIMITER)
		return BONUS_BOUNDARY;
	if (before == LOWER && now == UPPER)
		return BONUS_CAMEL;
	return 0;
}

/* bonus_of for every pair of classes, looked up: a bonus is wanted for
 * every character of every word that may match. */
struct bonus_table {
	unsigned char of[BEFORE + 1][BEFORE + 1];

	constexpr bonus_table() : of()
	{
		for (int b = 0; b <= BEFORE; b++)
			for (int n = 0; n <= BEFORE; n++)
				of[b][n] = (unsigned char)bonus_of(b, n);
	}
};

constexpr bonus_table class_bonus;

int max3(int a, int b, int c)
{
	int m = a > b ? a : b;

	return m > c ? m : c;
}

bool same(const menu_search *s, const menu_term *t, wint_t q,
	  const menu_cell *cell)
{
	wint_t w = t->exact_case ? cell->ch : cell->fold;

	return w == q || (w >= 0xc0 && !s->literal && search_strip(w) == q);
}

/* A character of a word as read: its cell, where it starts and its
 * bonus. */
struct place {
	menu_cell cell;
	size_t at;
	int bonus;
};

/* Reads a word character by character. */
struct reader {
	const char *word;
	size_t length;
	size_t at;
	int before;
};

bool next(reader *r, place *p)
{
	int now;

	if (r->at >= r->length)
		return false;
	unsigned char b = (unsigned char)r->word[r->at];

	/* An ASCII character with no mark after it, as search_cell reads
	 * it, without the call: most of what is searched. */
	if (b < 0x80 && (r->at + 1 == r->length ||
			 (unsigned char)r->word[r->at + 1] < 0x80)) {
		p->cell.ch = b;
		p->cell.fold = MENU_FOLD_ASCII(b);
		p->cell.bytes = 1;
	} else {
		search_cell(r->word + r->at, r->length - r->at, &p->cell);
	}
	now = class_of(p->cell.ch);
	p->at = r->at;
	p->bonus = class_bonus.of[r->before][now];
	r->before = now;
	r->at += p->cell.bytes;
	return true;
}

/* Whether each character of t may be in the word, in order, by the
 * bytes alone. */
bool may_match(const menu_term *t, const char *word, size_t length)
{
	size_t at = 0;

	for (int k = 0; k < t->length; k++) {
		const unsigned long long *q = t->quick + 2 * k;

		for (;; at++) {
			unsigned char b;

			if (at >= length)
				return false;
			b = (unsigned char)word[at];
			if (b >= 0x80 || (q[b >> 6] >> (b & 63) & 1))
				break;
		}
		at++;
	}
	return true;
}

/* The places of a word as align reads them: the characters read by next,
 * or, for a word of ASCII bytes alone (most of what is searched), the
 * bytes themselves, each a character of one byte whose class needs no
 * decoding, with their bonuses worked out in one pass. */
struct read_places {
	const place *p;

	bool same_at(const menu_search *s, const menu_term *t, wint_t q, int j) const
	{
		return same(s, t, q, &p[j].cell);
	}
	int bonus(int j) const { return p[j].bonus; }
	menu_mark mark(int j) const { return {p[j].at, p[j].cell.bytes}; }
};

struct ascii_places {
	const unsigned char *word;
	const unsigned char *bonuses;

	/* No ASCII byte is a letter with an accent: search_strip has
	 * nothing to take off. */
	bool same_at(const menu_search *, const menu_term *t, wint_t q, int j) const
	{
		wint_t b = word[j];

		return (t->exact_case ? b : MENU_FOLD_ASCII(b)) == q;
	}
	int bonus(int j) const { return bonuses[j]; }
	menu_mark mark(int j) const { return {(size_t)j, 1}; }
};

/* The score of the next character matched, given the run so far. */
int add_char(int k, bool consecutive, int bonus, int *run)
{
	if (k == 0) {
		*run = bonus;
		return MATCH + bonus * FIRST_FACTOR;
	}
	if (consecutive) {
		int add = MATCH + max3(bonus, *run, BONUS_CONSECUTIVE);

		*run = bonus > *run ? bonus : *run;
		return add;
	}
	*run = bonus;
	return MATCH + bonus;
}

int gap_cost(size_t gap)
{
	return GAP_START + (int)(gap - 1) * GAP_EXTEND;
}

/* Each term's score is NONE when it does not match: a match may score
 * below 0, its gaps costing more than its characters bring. */

/* The best place of an exact term, read from the word's bytes; its
 * characters' places in pos when pos is not NULL (room for t->length in
 * pos and in spare). */
int exact(const menu_search *s, const menu_term *t, const char *word,
	  size_t length, menu_mark *pos, menu_mark *spare)
{
	reader start = {word, length, 0, BEFORE};
	int best = NONE;

	for (;;) {
		reader r = start;
		int score = 0;
		int run = 0;
		int k;

		for (k = 0; k < t->length; k++) {
			place p;

			if (!next(&r, &p) || !same(s, t, t->chars[k], &p.cell))
				break;
			score += add_char(k, true, p.bonus, &run);
			if (pos)
				spare[k] = {p.at, p.cell.bytes};
		}
		if (k == t->length && (!t->at_end || r.at == length) &&
		    score > best) {
			best = score;
			for (int j = 0; pos && j < k; j++)
				pos[j] = spare[j];
		}
		place skip;

		if (t->at_start || !next(&start, &skip))
			return best;
	}
}

/* The first alignment from the left of a fuzzy term, for a word too long
 * to align in full. */
int greedy(const menu_search *s, const menu_term *t, const char *word,
	   size_t length, menu_mark *pos)
{
	reader r = {word, length, 0, BEFORE};
	size_t index = 0;
	size_t last = 0;
	int score = 0;
	int run = 0;
	place p;

	for (int k = 0; k < t->length; index++) {
		if (!next(&r, &p))
			return NONE;
		if (!same(s, t, t->chars[k], &p.cell))
			continue;
		score += add_char(k, k > 0 && index == last + 1, p.bonus, &run);
		if (k > 0 && index > last + 1)
			score -= gap_cost(index - last - 1);
		if (pos)
			pos[k] = {p.at, p.cell.bytes};
		last = index;
		k++;
	}
	return score;
}

/* The best alignment of a fuzzy term over the n characters of a word at
 * places. */
template <class places_of>
int align(const menu_search *s, const menu_term *t, const places_of &places,
	  int n, menu_mark *pos)
{
	int m = t->length;
	/* Where each character of the term may stand in an alignment: from
	 * its first place from the left to its last from the right. */
	int few[2 * 64];
	int *first = m <= 64 ? few : (int *)malloc(sizeof(int) * 2 * (size_t)m);
	int *last;
	int k = 0;

	if (!first)
		return NONE;
	last = first + m;
	for (int j = 0; j < n && k < m; j++)
		if (places.same_at(s, t, t->chars[k], j))
			first[k++] = j;
	if (k < m) {
		if (first != few)
			free(first);
		return NONE;
	}
	for (int j = n - 1, q = m - 1; j >= 0 && q >= 0; j--)
		if (places.same_at(s, t, t->chars[q], j))
			last[q--] = j;

	int lo = first[0];
	int w = last[m - 1] - lo + 1;
	/* Two rows of scores and runs when only the score is asked for;
	 * every row, and where each cell came from, for the marks. */
	int rows = pos ? m : 2;
	int two_rows[4 * MENU_SCORE_SPAN];
	int *score = pos ? (int *)malloc(sizeof(int) * (size_t)w * (size_t)(3 * m))
			 : two_rows;
	int best = NONE;
	int best_x = -1;

	if (!score) {
		if (first != few)
			free(first);
		return NONE;
	}
	int *run = score + (size_t)w * (size_t)rows;
	int *from = run + (size_t)w * (size_t)rows;

	for (int i = 0; i < m; i++) {
		size_t row = (size_t)(pos ? i : i % 2);
		size_t before = (size_t)(pos ? (i > 0 ? i - 1 : 0) : (i + 1) % 2);
		int *cur = score + (size_t)w * row;
		int *cur_run = run + (size_t)w * row;
		int *prev = score + (size_t)w * before;
		int *prev_run = run + (size_t)w * before;
		int gap = NONE;
		int gap_from = -1;
		/* The row's band, and the cells after it that the next row
		 * reads, which must say no match. */
		int start = (i > 0 ? first[i - 1] : first[0]) - lo;
		int low = first[i] - lo;
		int high = last[i] - lo;
		int end = (i + 1 < m ? last[i + 1] - 1 : last[i]) - lo;

		for (int x = start; x <= end; x++) {
			int came = -1;

			cur[x] = NONE;
			if (x > high)
				continue;
			if (i > 0 && x - 2 >= start) {
				gap -= GAP_EXTEND;
				if (prev[x - 2] - GAP_START >= gap) {
					gap = prev[x - 2] - GAP_START;
					gap_from = x - 2;
				}
			}
			if (x < low || !places.same_at(s, t, t->chars[i], lo + x))
				continue;
			int bonus = places.bonus(lo + x);

			if (i == 0) {
				cur[x] = MATCH + bonus * FIRST_FACTOR;
				cur_run[x] = bonus;
			} else {
				if (prev[x - 1] > NONE / 2) {
					int r = prev_run[x - 1];

					cur[x] = prev[x - 1] +
						 add_char(1, true, bonus, &r);
					cur_run[x] = r;
					came = x - 1;
				}
				if (gap > NONE / 2 && gap + MATCH + bonus > cur[x]) {
					cur[x] = gap + MATCH + bonus;
					cur_run[x] = bonus;
					came = gap_from;
				}
			}
			if (pos)
				from[(size_t)w * (size_t)i + (size_t)x] = came;
			if (i == m - 1 && cur[x] > best) {
				best = cur[x];
				best_x = x;
			}
		}
	}
	for (int i = m - 1, x = best_x; pos && i >= 0; i--) {
		pos[i] = places.mark(lo + x);
		x = from[(size_t)w * (size_t)i + (size_t)x];
	}
	if (pos)
		free(score);
	if (first != few)
		free(first);
	return best;
}

/* The words of MENU_SCORE_SPAN bytes or less, read once for every fuzzy
 * term: into places, or, all ASCII, into the bonuses of its bytes. n is
 * -1 until it is read. */
struct short_word {
	place places[MENU_SCORE_SPAN];
	unsigned char bonuses[MENU_SCORE_SPAN];
	bool ascii;
	int n;
};

/* Reads word into read. */
void read_word(const char *word, size_t length, short_word *read)
{
	unsigned char any = 0;
	int before = BEFORE;

	/* As if ASCII, as most words are; a byte past it is seen at the
	 * end, and the word read again by characters. */
	for (size_t i = 0; i < length; i++) {
		unsigned char b = (unsigned char)word[i];
		int now = ascii_class.of[b & 0x7f];

		any |= b;
		read->bonuses[i] = class_bonus.of[before][now];
		before = now;
	}
	read->n = 0;
	read->ascii = any < 0x80;
	if (read->ascii) {
		read->n = (int)length;
		return;
	}
	reader r = {word, length, 0, BEFORE};

	while (next(&r, &read->places[read->n]))
		read->n++;
}

int term_score(const menu_search *s, const menu_term *t, const char *word,
	       size_t length, short_word *read, menu_mark *pos,
	       menu_mark *spare)
{
	if (!may_match(t, word, length))
		return NONE;
	if (!t->fuzzy)
		return exact(s, t, word, length, pos, spare);
	if (length > MENU_SCORE_SPAN)
		return greedy(s, t, word, length, pos);
	if (read->n < 0)
		read_word(word, length, read);
	if (read->ascii)
		return align(s, t,
			     ascii_places{(const unsigned char *)word, read->bonuses},
			     read->n, pos);
	return align(s, t, read_places{read->places}, read->n, pos);
}

/* Adds the places of a term to the marks, in the order of the word,
 * each once, the first most of them. */
void add_marks(const menu_mark *pos, int n, menu_mark *marks, int most,
	       int *count)
{
	for (int k = 0; k < n; k++) {
		int at = *count;

		while (at > 0 && marks[at - 1].at > pos[k].at)
			at--;
		if (at > 0 && marks[at - 1].at == pos[k].at)
			continue;
		if (at >= most)
			continue;
		if (*count == most)
			(*count)--;
		for (int j = *count; j > at; j--)
			marks[j] = marks[j - 1];
		marks[at] = pos[k];
		(*count)++;
	}
}

}

int search_walk(const menu_search *search, const char *word, size_t length,
		menu_mark *marks, int most, int *count)
{
	short_word *read = NULL;
	short_word local;
	menu_mark *pos = NULL;
	int total = 0;
	int longest = 0;

	local.n = -1;
	read = &local;
	if (count)
		*count = 0;
	if (most > 0) {
		for (int i = 0; i < search->count; i++)
			if (search->terms[i].length > longest)
				longest = search->terms[i].length;
		pos = (menu_mark *)malloc(sizeof *pos * 2 * (size_t)(longest + 1));
		if (!pos)
			most = 0;
	}
	for (int i = 0; i < search->count;) {
		int group = search->terms[i].group;
		int best = NONE;
		int best_term = -1;

		for (; i < search->count && search->terms[i].group == group; i++) {
			const menu_term *t = &search->terms[i];
			int score = term_score(search, t, word, length, read, NULL,
					       NULL);

			if (t->exclude)
				score = score == NONE ? 0 : NONE;
			if (score > best) {
				best = score;
				best_term = i;
			}
		}
		if (best == NONE) {
			free(pos);
			if (count)
				*count = 0;
			return -1;
		}
		total += best;
		if (most > 0 && !search->terms[best_term].exclude) {
			const menu_term *t = &search->terms[best_term];

			term_score(search, t, word, length, read, pos,
				   pos + t->length);
			add_marks(pos, t->length, marks, most, count);
		}
	}
	free(pos);
	return total < 0 ? 0 : total > MENU_SCORE_MAX ? MENU_SCORE_MAX : total;
}
