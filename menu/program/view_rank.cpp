#include <stdlib.h>
#include <algorithm>
#include "program.h"

menu_rank *gl_ranks;

namespace {

/* The input place of element i: with --tac the last word comes first,
 * and a word that comes in later before the ones already in. */
menu_rank place_of(int i)
{
	return gl_options.tac ? 0x7fffffffull - (menu_rank)i : (menu_rank)i;
}

}

menu_rank rank_key(int i, int score)
{
	int length = gl_env.elements[i].length;

	if (gl_options.no_sort)
		return place_of(i);
	/* The score first (the best lowest), then the length (longer
	 * than 0x7fff bytes all alike), then the place: one sort of plain
	 * numbers. */
	return (menu_rank)(MENU_SCORE_MAX - score) << 47 |
	       (menu_rank)(length < 0x7fff ? length : 0x7fff) << 32 |
	       place_of(i);
}

int rank_element(menu_rank key)
{
	menu_rank place = key & 0xffffffffull;

	return (int)(gl_options.tac ? 0x7fffffffull - place : place);
}

namespace {

/* Bits of a key sorted in one pass of radix_sort. */
const int DIGIT_BITS = 11;
const size_t DIGITS = (size_t)1 << DIGIT_BITS;

/*
 * Sorts the n keys, a digit of DIGIT_BITS bits a pass from the lowest,
 * each pass stable; a digit that is the same in every key takes no pass,
 * nor do the places (the low 32 bits) when the keys come in their order,
 * as every search gives them: then the order of the score and the
 * length alone is left to make. A few passes over the keys instead of a
 * comparison sort's n log n steps: the matches of a query on a million
 * words are sorted at every key. Out of memory, a comparison sort.
 */
void radix_sort(menu_rank *keys, int n)
{
	menu_rank *spare = n >= 1024 ? (menu_rank *)malloc(sizeof *spare * (size_t)n)
				    : NULL;
	menu_rank any = 0;
	menu_rank all = ~0ull;
	int from = 32;

	if (!spare) {
		std::sort(keys, keys + n);
		return;
	}
	for (int k = 0; k < n; k++) {
		any |= keys[k];
		all &= keys[k];
		if (k > 0 && (keys[k] & 0xffffffffull) < (keys[k - 1] & 0xffffffffull))
			from = 0;
	}
	menu_rank *in = keys;
	menu_rank *out = spare;
	for (int shift = from; shift < 64; shift += DIGIT_BITS) {
		size_t count[DIGITS] = {};

		if ((((any ^ all) >> shift) & (DIGITS - 1)) == 0)
			continue;
		for (int k = 0; k < n; k++)
			count[(in[k] >> shift) & (DIGITS - 1)]++;
		for (size_t d = 0, sum = 0; d < DIGITS; d++) {
			size_t c = count[d];

			count[d] = sum;
			sum += c;
		}
		for (int k = 0; k < n; k++)
			out[count[(in[k] >> shift) & (DIGITS - 1)]++] = in[k];
		std::swap(in, out);
	}
	if (in != keys)
		std::copy(in, in + n, keys);
	free(spare);
}

}

void rank_sort(menu_rank *keys, int n)
{
	if (!gl_options.no_sort)
		radix_sort(keys, n);
}

int rank_on(void)
{
	return !gl_options.no_sort && gl_view.shown != NULL;
}

int rank_show(menu_rank *keys, int n)
{
	int *shown = (int *)malloc(sizeof *shown * (size_t)(n > 0 ? n : 1));

	if (!shown) {
		free(keys);
		return -1;
	}
	rank_sort(keys, n);
	for (int k = 0; k < n; k++)
		shown[k] = rank_element(keys[k]);
	free(gl_view.shown);
	free(gl_ranks);
	gl_view.shown = shown;
	gl_view.nshown = n;
	gl_ranks = keys;
	return 0;
}

void rank_more(menu_rank *keys, int n)
{
	menu_rank *merged;
	int *shown;
	int total = gl_view.nshown + n;

	if (n == 0 || !gl_ranks) {
		free(keys);
		return;
	}
	merged = (menu_rank *)malloc(sizeof *merged * (size_t)total);
	shown = (int *)realloc(gl_view.shown, sizeof *shown * (size_t)total);
	/* Out of memory, the new words stay off the list. */
	if (shown)
		gl_view.shown = shown;
	if (!merged || !shown) {
		free(merged);
		free(keys);
		return;
	}
	rank_sort(keys, n);
	std::merge(gl_ranks, gl_ranks + gl_view.nshown, keys, keys + n, merged);
	for (int k = 0; k < total; k++)
		shown[k] = rank_element(merged[k]);
	free(gl_ranks);
	free(keys);
	gl_ranks = merged;
	gl_view.nshown = total;
}

void rank_clear(void)
{
	free(gl_view.shown);
	free(gl_ranks);
	gl_view.shown = NULL;
	gl_ranks = NULL;
	gl_view.nshown = gl_env.count;
}
