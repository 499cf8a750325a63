/*
 * Turns the command line into gl_options, which starts with the defaults and is changed option by
 * option as getopt_long reports them. parse_options then returns either the index of the first
 * word or a negative code that carries an exit status. Help goes to standard output when asked
 * for, and to standard error after a mistake, so that a caller reading the picked words never
 * takes it for one.
 */
#include <getopt.h>
#include <stdlib.h>
#include <unistd.h>
#include "program.h"

menu_options gl_options = {' ', "\n", 0, '\n'};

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
	"  -c, --cancel-status=STATUS exit status of Escape, 0 to 255 (default 0)\n"
	"      --help                 show this help and end\n"
	"      --version              show the version and end\n"
	"  --                         end of the options: the words that follow\n"
	"                             may begin with '-'\n"
	"\n"
	"Keys:\n"
	"  arrow keys                 move: up and down through the words, left\n"
	"                             and right across the columns\n"
	"  PageUp, PageDown           move by a screen of columns\n"
	"  Home, End                  the first word, the last word\n"
	"  Space                      select or deselect the word under the cursor\n"
	"  /                          search: the words shown are those that hold\n"
	"                             the text typed (letters of either case);\n"
	"                             Backspace takes a character back, Enter or\n"
	"                             an arrow key keeps the filter, Escape\n"
	"                             clears it\n"
	"  Enter                      write the selected words and end\n"
	"  Escape                     end without writing\n"
	"\n"
	"Exit status:\n"
	"  0    Enter, Escape (unless -c says otherwise), --help, --version\n"
	"  1    no terminal, a missing capability, a failed read or write\n"
	"  2    no word, or a mistake in the options\n"
	"  128+N  ended by signal N\n";

/* A status is 0 to 255: the shell sees no more than that. */
bool status_of(const char *s, int *status)
{
	char *end;
	long n;

	// strtol would also take leading blanks, a sign or an empty string, so the first character
	// must be a digit.
	if (*s < '0' || *s > '9')
		return false;
	n = strtol(s, &end, 10);
	// Text left after the number refuses "12x". A number too large for a long comes back as
	// LONG_MAX, so it fails the range check too.
	if (*end || n > 255)
		return false;
	*status = (int)n;
	return true;
}

}

void usage(int fd)
{
	put_text(fd, usage_text);
}

// A result of 1 or more is the index in argv of the first word, or argc when there is none. A
// negative one means end now with status -1 - result: -1 gives 0 and -3 gives 2. The offset keeps
// status 0 apart from an index.
int parse_options(int argc, char **argv)
{
	// Long options without a letter start above every char value, so they cannot collide with one.
	enum { HELP = 256, VERSION, READ0, PRINT0 };
	static const struct option longs[] = {
		{"lines", no_argument, NULL, 'n'},
		{"null", no_argument, NULL, '0'},
		{"cancel-status", required_argument, NULL, 'c'},
		{"help", no_argument, NULL, HELP},
		{"version", no_argument, NULL, VERSION},
		{"read0", no_argument, NULL, READ0},
		{"print0", no_argument, NULL, PRINT0},
		{NULL, 0, NULL, 0},
	};
	int c;

	/* The messages name the program as its users call it, not by the
	 * path it was started with. */
	opterr = 0;
	/* '+': the options end at the first word, so that a word taken
	 * from a listing that begins with '-' is not read as an option. */
	while ((c = getopt_long(argc, argv, "+:n0c:", longs, NULL)) != -1) {
		switch (c) {
		case 'n':
			// Options apply in order and the later one wins: -0 -n writes line ends, yet still
			// reads words that end in NUL.
			gl_options.after = '\n';
			gl_options.last = "";
			break;
		case '0':
			gl_options.input_end = '\0';
			gl_options.after = '\0';
			gl_options.last = "";
			break;
		case READ0:
			gl_options.input_end = '\0';
			break;
		case PRINT0:
			gl_options.after = '\0';
			gl_options.last = "";
			break;
		case 'c':
			if (!status_of(optarg, &gl_options.cancel_status)) {
				put_text(2, "menu: the cancel status is a number "
				       "from 0 to 255\n");
				usage(2);
				return -1 - 2;
			}
			break;
		case HELP:
			usage(1);
			return -1 - 0;
		case VERSION:
			put_text(1, "menu " CHATKIT_VERSION "\n");
			return -1 - 0;
		// The colon in the option string makes a missing value arrive here and not as an unknown
		// option.
		case ':':
			put_text(2, "menu: a value is missing after ");
			put_text(2, argv[optind - 1]);
			put_text(2, "\n");
			usage(2);
			return -1 - 2;
		default:
			put_text(2, "menu: unknown option ");
			// In a group such as -xn, optind still stands at the group when x fails, so the letter
			// comes from optopt. An unknown long option leaves optopt 0, and its whole word is
			// shown.
			if (optopt) {
				char name[] = {'-', (char)optopt, '\0'};

				put_text(2, name);
			} else {
				put_text(2, argv[optind - 1]);
			}
			put_text(2, "\n");
			usage(2);
			return -1 - 2;
		}
	}
	return optind;
}
