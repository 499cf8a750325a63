/*
 * A user's mistake, made through one routine, for memcheck to report:
 * "misuse ROUTINE freed" hands the routine a string whose block has been
 * freed, "misuse ROUTINE unterminated" one whose block ends without a NUL.
 * Each routine reads the bad string first, so the first report memcheck
 * makes is of that read. Exits 1 on an unknown routine or kind; the
 * routines' output goes to descriptor 1.
 */
#include <stdlib.h>
#include <string.h>

#include "my.h"

namespace {

/* The size of the bad string's block: no multiple of a block the routines
 * could read at once, so that the read past its end is plainly a byte's. */
const size_t SIZE = 37;

struct use {
	const char *routine;
	void (*call)(char *bad);
};

/* The other side of a comparison: the bad string's bytes, and more of
 * them, so that only the bad string's end can stop it. */
char good[2 * SIZE];
char room[4 * SIZE];

void use_result(void *r)
{
	free(r);
}

const use uses[] = {
	{"my_str", [](char *s) { my_str(s); }},
	{"my_strlen", [](char *s) { (void)my_strlen(s); }},
	{"my_strcpy", [](char *s) { (void)my_strcpy(room, s); }},
	{"my_strncpy", [](char *s) { (void)my_strncpy(room, s, (int)(2 * SIZE)); }},
	{"my_strdup", [](char *s) { use_result(my_strdup(s)); }},
	{"my_strncmp", [](char *s) { (void)my_strncmp(s, good, (int)(2 * SIZE)); }},
	{"my_strcmp", [](char *s) { (void)my_strcmp(good, s); }},
	{"my_atoi", [](char *s) { (void)my_atoi(s); }},
	{"my_num_base", [](char *s) { my_num_base(12345, s); }},
	{"my_revstr", [](char *s) { (void)my_revstr(s); }},
	{"my_strindex", [](char *s) { (void)my_strindex(s, 'b'); }},
	{"my_strrindex", [](char *s) { (void)my_strrindex(s, 'b'); }},
	{"my_strfind", [](char *s) { (void)my_strfind(s, 'b'); }},
	{"my_strrfind", [](char *s) { (void)my_strrfind(s, 'b'); }},
	{"my_strconcat", [](char *s) { use_result(my_strconcat("x", s)); }},
	{"my_strnconcat", [](char *s) { use_result(my_strnconcat("x", s, (int)(2 * SIZE))); }},
	{"my_str2vect", [](char *s) {
		 char **v = my_str2vect(s);

		 for (char **w = v; w && *w; w++)
			 free(*w);
		 free(v);
	 }},
	{"my_vect2str", [](char *s) {
		 char *words[] = {good, s, NULL};

		 use_result(my_vect2str(words));
	 }},
	{"my_vect_size", [](char *s) {
		 char *words[] = {good, s, NULL};

		 (void)my_vect_size(words);
	 }},
};

}

int main(int argc, char **argv)
{
	char *bad;

	if (argc != 3)
		return 1;
	memset(good, '7', sizeof(good) - 1);
	for (const use &u : uses) {
		if (strcmp(u.routine, argv[1]) != 0)
			continue;
		bad = (char *)malloc(SIZE);
		/* Digits, so that my_atoi and my_num_base read on through them. */
		memset(bad, '7', SIZE);
		if (strcmp(argv[2], "freed") == 0) {
			bad[SIZE - 1] = '\0';
			free(bad);
		} else if (strcmp(argv[2], "unterminated") != 0) {
			return 1;
		}
		u.call(bad);
		return 0;
	}
	return 1;
}
