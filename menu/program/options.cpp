#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <string.h>
#include <stdlib.h>
#include <unistd.h>
#include "my.h"
#include "program.h"

menu_options gl_options = {' ', "\n", 0, '\n', 0, NULL, NULL, NULL,
			   NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0, 0,
			   0, 0, 0, 0};

/* A number as text, for the messages that tell a limit. */
#define TEXT_OF(n) NUMBER_TEXT(n)
#define NUMBER_TEXT(n) #n

namespace {

const char usage_text[] =
	"usage: menu [OPTION]... [--] WORD...\n"
	"       COMMAND | menu [OPTION]...\n"
	"Shows the words (or the lines of standard input) in columns on the\n"
	"terminal; on Enter writes the picked ones to standard output.\n"
	"\n"
	"Options:\n"
	"  -n, --lines                each picked word followed by a line end\n"
	"  -0, --null                 words separated by NUL bytes, in and out:\n"
	"                             --read0 and --print0 together\n"
	"      --read0                the words of standard input end in a NUL\n"
	"                             byte each, not a line end; they may hold\n"
	"                             line ends (drawn as ^J)\n"
	"      --print0               each picked word followed by a NUL byte\n"
	"                             (default: each followed by a blank, then\n"
	"                             one line end after them all)\n"
	"  -s, --single               pick one word: Enter writes the word under\n"
	"                             the cursor, and nothing is selected\n"
	"  -q, --query=TEXT           start with TEXT as the search\n"
	"  -f, --filter=TEXT          no terminal: write the words that the search\n"
	"                             TEXT shows, best first (status 1 when none)\n"
	"  -e, --exact                plain search terms are exact substrings, and\n"
	"                             'term is fuzzy (the former matching)\n"
	"      --literal              accents match only themselves (by default\n"
	"                             a plain letter matches it accented too)\n"
	"      --no-sort              the words a search shows stay in input order\n"
	"      --tac                  reverse the input order\n"
	"      --header=TEXT          show TEXT on the top row, above the words\n"
	"      --header-lines=N       the first N words of the input are a header,\n"
	"                             shown above the others, never picked,\n"
	"                             searched or counted\n"
	"  -d, --delimiter=TEXT       fields are separated by TEXT (default: runs\n"
	"                             of blanks, each field keeping the blanks\n"
	"                             before it)\n"
	"      --nth=LIST             the search looks at these fields alone\n"
	"      --with-nth=LIST        only these fields are shown; Enter still\n"
	"                             writes the whole word. LIST: fields and\n"
	"                             ranges, comma-separated: 1,3  -1 (the\n"
	"                             last)  2..  ..2  2..4\n"
	"      --select-1             when the starting search shows exactly one\n"
	"                             word, write it at once without drawing\n"
	"      --exit-0               when it shows none, end with status 1 at\n"
	"                             once without drawing (both read the whole\n"
	"                             input first)\n"
	"      --print-query          write the search first, ended as a picked\n"
	"                             word is\n"
	"      --enter-picks          Enter ends the menu on the search line too,\n"
	"                             and writes the word under the cursor when\n"
	"                             no word is selected\n"
	"      --height=N[%]          draw inline in N rows (N per cent of the\n"
	"                             window's rows) below the cursor, not on\n"
	"                             the whole screen; they are cleared at the\n"
	"                             end and the cursor goes back\n"
	"      --no-mouse             no mouse: by default, where the terminal\n"
	"                             reports it, a click moves to a word, a\n"
	"                             click on the cursor's word selects it (-s:\n"
	"                             picks it) and the wheel scrolls\n"
	"  -c, --cancel-status=STATUS exit status of Escape, 0 to 255 (default 0)\n"
	"      --help                 show this help and end\n"
	"      --version              show the version and end\n"
	"  --                         end of the options: the words that follow\n"
	"                             may begin with '-'\n"
	"\n"
	"Keys:\n"
	"  arrow keys                 move: up and down through the words, left\n"
	"                             and right across the columns\n"
	"  Ctrl-P, Ctrl-N             up, down\n"
	"  PageUp, PageDown           move by a screen of columns\n"
	"  Home, End                  the first word, the last word\n"
	"  Space                      select or deselect the word under the cursor\n"
	"  Tab                        select or deselect it and move to the next\n"
	"  Ctrl-A or Alt-A            select every word shown\n"
	"  Ctrl-D or Alt-D            deselect every word shown\n"
	"  Ctrl-T or Alt-T            invert the selection of the words shown\n"
	"  / or any other printable   search: opens the search line (with that\n"
	"                             character); Backspace takes a character\n"
	"                             back, Ctrl-U clears the search, Ctrl-W\n"
	"                             deletes its last word, Enter or an arrow\n"
	"                             key keeps the search, Escape clears it\n"
	"  Ctrl-L                     draw the screen again\n"
	"  Enter                      write the selected words and end (-s: the\n"
	"                             word under the cursor)\n"
	"  Escape                     clear the search; with none, end without\n"
	"                             writing\n"
	"  Ctrl-C                     end without writing, status 130\n"
	"  Ctrl-Z                     stop the menu; fg takes it up again\n"
	"\n"
	"Search: the words shown match every blank-separated term, best first; a\n"
	"term's characters in order, anything between them (fuzzy); 'term a\n"
	"substring, ^term at the start of the word, term$ at its end, !term\n"
	"excludes; a | b either; \"\\ \" is a blank in a term. A term without an\n"
	"uppercase letter matches any case; accents match their letter.\n"
	"\n"
	"Exit status:\n"
	"  0    Enter, Escape (unless -c says otherwise), --help, --version\n"
	"  1    no word, no match for -f or --exit-0, no terminal, a missing\n"
	"       capability, a failed read or write\n"
	"  2    a mistake in the options, or no word given on a terminal\n"
	"  130  Ctrl-C\n"
	"  128+N  ended by signal N\n";

/* A status is 0 to 255: the shell sees no more than that. */
bool status_of(const char *s, int *status)
{
	char *end;
	long n;

	if (*s < '0' || *s > '9')
		return false;
	n = strtol(s, &end, 10);
	if (*end || n > 255)
		return false;
	*status = (int)n;
	return true;
}

/* --height: N, or N% from 1% to 100%; N from 1 up, at most what any
 * window can have. */
bool height_of(const char *s)
{
	char *end;
	long n;

	if (*s < '0' || *s > '9')
		return false;
	n = strtol(s, &end, 10);
	gl_options.height_percent = *end == '%';
	if (gl_options.height_percent)
		end++;
	if (*end || n < 1 || n > (gl_options.height_percent ? 100 : 65535))
		return false;
	gl_options.height = (int)n;
	return true;
}

}

int search_flags(void)
{
	return (gl_options.exact ? MENU_SEARCH_EXACT : 0) |
	       (gl_options.literal ? MENU_SEARCH_LITERAL : 0);
}

void usage(int fd)
{
	put_text(fd, usage_text);
}

namespace {

/* The short options, with a ':' after those that take a value. */
#define SHORT_OPTIONS "n0seq:f:c:d:"

/* Tells of the option that getopt_long refused (the last argument it
 * read is arg), named as it was typed. */
void refuse_option(const char *arg)
{
	/* A known option refused: a long one given a value that it does
	 * not take; getopt_long then tells its value. */
	bool valued = optopt >= 256 ||
		      (optopt > 0 && optopt != ':' && strchr(SHORT_OPTIONS, optopt));
	size_t name = 0;

	if (!valued && optopt) {
		char flag[] = {'-', (char)optopt, '\0'};

		put_text(2, "menu: unknown option ");
		put_text(2, flag);
		put_text(2, "\n");
		return;
	}
	/* A long option: its name as typed, up to its "=". */
	while (arg[name] && arg[name] != '=')
		name++;
	put_text(2, valued ? "menu: the option " : "menu: unknown option ");
	ssize_t ignored = write(2, arg, name);

	(void)ignored;
	put_text(2, valued ? " takes no value\n" : "\n");
}

int mistake(const char *what)
{
	if (what)
		put_text(2, what);
	usage(2);
	return -1 - 2;
}

/* The values of the options that have no short form. */
enum {
	HELP = 256,
	VERSION,
	READ0,
	PRINT0,
	HEADER,
	HEADER_LINES,
	NTH,
	WITH_NTH,
	HEIGHT
};

/* Acts on the option c that getopt_long gave; returns 0 to go on, or
 * -1 - the status to end with, as parse_options. */
int take_option(int c, char **argv)
{
	switch (c) {
	case 'n':
		gl_options.after = '\n';
		gl_options.last = "";
		return 0;
	case '0':
		gl_options.input_end = '\0';
		gl_options.after = '\0';
		gl_options.last = "";
		return 0;
	case READ0:
		gl_options.input_end = '\0';
		return 0;
	case PRINT0:
		gl_options.after = '\0';
		gl_options.last = "";
		return 0;
	case 's':
		gl_options.single = 1;
		return 0;
	case 'e':
		gl_options.exact = 1;
		return 0;
	case 'q':
		if (my_strlen(optarg) > MENU_SEARCH_MAX)
			return mistake("menu: the query is longer than "
				       TEXT_OF(MENU_SEARCH_MAX) " bytes\n");
		gl_options.query = optarg;
		return 0;
	case 'f':
		gl_options.filter = optarg;
		return 0;
	case HEADER:
		gl_options.header = *optarg ? optarg : NULL;
		return 0;
	case HEADER_LINES: {
		char *end;
		long n = strtol(optarg, &end, 10);

		if (*optarg < '0' || *optarg > '9' || *end || n > INT_MAX)
			return mistake("menu: the header lines are a number\n");
		gl_options.header_lines = (int)n;
		return 0;
	}
	case 'd':
		if (!*optarg)
			return mistake("menu: the delimiter is empty\n");
		gl_options.delimiter = optarg;
		return 0;
	case NTH:
	case WITH_NTH: {
		menu_fields *list;

		errno = 0;
		list = fields_parse(optarg);

		if (!list)
			return mistake(errno == ENOMEM ? "menu: out of memory\n"
					: "menu: a list of fields is like 1,3 or "
					  "-1 or 2.. or ..2 or 2..4\n");
		*(c == NTH ? &gl_options.nth : &gl_options.with_nth) = list;
		return 0;
	}
	case HEIGHT:
		if (!height_of(optarg))
			return mistake("menu: the height is a number of rows "
				       "from 1, or a per cent from 1% to "
				       "100%\n");
		return 0;
	case 0:
		/* A long option that only sets its flag, which getopt_long
		 * has set. */
		return 0;
	case 'c':
		if (!status_of(optarg, &gl_options.cancel_status))
			return mistake("menu: the cancel status is a "
				       "number from 0 to 255\n");
		return 0;
	case HELP:
		usage(1);
		return -1 - 0;
	case VERSION:
		put_text(1, "menu " CHATKIT_VERSION "\n");
		return -1 - 0;
	case ':':
		put_text(2, "menu: a value is missing after ");
		put_text(2, argv[optind - 1]);
		put_text(2, "\n");
		return mistake(NULL);
	default:
		refuse_option(argv[optind - 1]);
		return mistake(NULL);
	}
}

}

int parse_options(int argc, char **argv)
{
	static const struct option longs[] = {
		{"lines", no_argument, NULL, 'n'},
		{"null", no_argument, NULL, '0'},
		{"single", no_argument, NULL, 's'},
		{"query", required_argument, NULL, 'q'},
		{"filter", required_argument, NULL, 'f'},
		{"exact", no_argument, NULL, 'e'},
		{"literal", no_argument, &gl_options.literal, 1},
		{"no-sort", no_argument, &gl_options.no_sort, 1},
		{"tac", no_argument, &gl_options.tac, 1},
		{"header", required_argument, NULL, HEADER},
		{"header-lines", required_argument, NULL, HEADER_LINES},
		{"delimiter", required_argument, NULL, 'd'},
		{"nth", required_argument, NULL, NTH},
		{"with-nth", required_argument, NULL, WITH_NTH},
		{"select-1", no_argument, &gl_options.select_1, 1},
		{"exit-0", no_argument, &gl_options.exit_0, 1},
		{"print-query", no_argument, &gl_options.print_query, 1},
		{"enter-picks", no_argument, &gl_options.enter_picks, 1},
		{"height", required_argument, NULL, HEIGHT},
		{"no-mouse", no_argument, &gl_options.no_mouse, 1},
		{"cancel-status", required_argument, NULL, 'c'},
		{"help", no_argument, NULL, HELP},
		{"version", no_argument, NULL, VERSION},
		{"read0", no_argument, NULL, READ0},
		{"print0", no_argument, NULL, PRINT0},
		{NULL, 0, NULL, 0},
	};
	/* '+': the options end at the first word, so that a word taken
	 * from a listing that begins with '-' is not read as an option;
	 * ':': a missing value is told apart from an unknown option. */
	static const char shorts[] = "+:" SHORT_OPTIONS;
	int c;

	/* The messages name the program as its users call it, not by the
	 * path it was started with. */
	opterr = 0;
	while ((c = getopt_long(argc, argv, shorts, longs, NULL)) != -1) {
		int taken = take_option(c, argv);

		if (taken)
			return taken;
	}
	return optind;
}
