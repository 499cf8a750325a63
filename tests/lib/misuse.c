/*
 * A user's mistake, made through one routine, for memcheck to report, in a
 * C program as its user writes one:
 *
 *   misuse ROUTINE freed         hands the routine a string whose block has
 *                                been freed, from three call sites in turn
 *                                (first_site from two lines of main, then
 *                                second_site);
 *   misuse ROUTINE unterminated  hands it, from a third, a string whose
 *                                block ends without a NUL;
 *   misuse ROUTINE both          the one, then the other.
 *
 * Each routine reads the bad string first, so the first report memcheck
 * makes is of that read: at the first byte of the freed block, or the
 * first byte after the unterminated one. The build makes this program at
 * -O0, -O1 and -O2, with and without frame pointers, so that each report's
 * stack, from the routine up to main, is checked as each such program
 * unwinds. Exits 1 on an unknown routine or kind; the routines' output
 * goes to descriptor 1.
 */
#include <stdlib.h>
#include <string.h>

#include "my.h"

/* The size of the bad string's block: no multiple of a block the routines
 * could read at once, so that the read past its end is plainly a byte's. */
enum { SIZE = 37 };

/* The other side of a comparison: the bad string's bytes, and more of
 * them, so that only the bad string's end can stop it. */
static char good[2 * SIZE];
static char room[4 * SIZE];

/* Each result is stored, and each site writes its own mark after its
 * call: the call is then never the site's last act (a tail call would take
 * the site's frame off the stack) and the two sites never fold into one
 * function. */
static volatile long sink;
static volatile int mark;

static const char *const routines[] = {
	"my_str",	 "my_strlen",	 "my_strcpy",	"my_strncpy",	 "my_strdup",
	"my_strncmp",	 "my_strcmp",	 "my_atoi",	"my_num_base",	 "my_revstr",
	"my_strindex",	 "my_strrindex", "my_strfind",	"my_strrfind",	 "my_strconcat",
	"my_strnconcat", "my_str2vect",	 "my_vect2str", "my_vect_size",
};

static void free_words(char **v)
{
	for (char **w = v; w && *w; w++)
		free(*w);
	free(v);
}

/* The call of routine `which` (its place in routines[]) on s, made right
 * in the site's own code: the routine's caller is the site. */
static inline __attribute__((always_inline)) void use(int which, char *s)
{
	char *words[] = {good, s, NULL};

	switch (which) {
	case 0: my_str(s); break;
	case 1: sink = my_strlen(s); break;
	case 2: sink = (long)my_strcpy(room, s); break;
	case 3: sink = (long)my_strncpy(room, s, 2 * SIZE); break;
	case 4: free(my_strdup(s)); break;
	case 5: sink = my_strncmp(s, good, 2 * SIZE); break;
	case 6: sink = my_strcmp(good, s); break;
	case 7: sink = my_atoi(s); break;
	case 8: my_num_base(12345, s); break;
	case 9: sink = my_revstr(s); break;
	case 10: sink = my_strindex(s, 'b'); break;
	case 11: sink = my_strrindex(s, 'b'); break;
	case 12: sink = (long)my_strfind(s, 'b'); break;
	case 13: sink = (long)my_strrfind(s, 'b'); break;
	case 14: free(my_strconcat("x", s)); break;
	case 15: free(my_strnconcat("x", s, 2 * SIZE)); break;
	case 16: free_words(my_str2vect(s)); break;
	case 17: free(my_vect2str(words)); break;
	case 18: sink = my_vect_size(words); break;
	}
}

/* memcheck folds reports whose stacks are the same: each mistake is
 * made from a site of its own, so that each is reported. */
__attribute__((noinline)) void first_site(int which, char *s);
__attribute__((noinline)) void second_site(int which, char *s);
__attribute__((noinline)) void third_site(int which, char *s);

void first_site(int which, char *s)
{
	use(which, s);
	mark = 1;
}

void second_site(int which, char *s)
{
	use(which, s);
	mark = 2;
}

void third_site(int which, char *s)
{
	use(which, s);
	mark = 3;
}

int main(int argc, char **argv)
{
	int which = -1;

	if (argc != 3)
		return 1;
	for (int i = 0; i < (int)(sizeof(routines) / sizeof(routines[0])); i++)
		if (strcmp(routines[i], argv[1]) == 0)
			which = i;
	if (which < 0)
		return 1;
	memset(good, '7', sizeof(good) - 1);
	if (strcmp(argv[2], "freed") != 0 && strcmp(argv[2], "unterminated") != 0 &&
	    strcmp(argv[2], "both") != 0)
		return 1;
	if (strcmp(argv[2], "unterminated") != 0) {
		char *block = (char *)malloc(SIZE);
		char *freed = block;

		memset(block, '7', SIZE - 1);
		block[SIZE - 1] = '\0';
		/* The mistake is meant: the pointer goes through an empty asm,
		 * which may read the block, so that the compiler neither drops
		 * its bytes as stores to a dead block nor warns of the use. */
		__asm__ volatile("" : "+r"(freed) : : "memory");
		free(block);
		/* memcheck keeps a freed block's bytes: every site reads the
		 * same string, and the program goes on as it would. The first
		 * site is called from two places, whose stacks differ only
		 * in main's frame: memcheck tells them apart only if the
		 * library's frames leave main among the four innermost. */
		first_site(which, freed);
		first_site(which, freed);
		second_site(which, freed);
	}
	/* Last: past the block the routine may read on into anything. */
	if (strcmp(argv[2], "freed") != 0) {
		char *bad = (char *)malloc(SIZE);

		/* Digits, so that my_atoi and my_num_base read on through them. */
		memset(bad, '7', SIZE);
		third_site(which, bad);
	}
	return 0;
}
