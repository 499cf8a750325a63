#include <locale.h>
#include <termios.h>
#include "program.h"

/*
 * menu [OPTION]... [--] [WORD...]: shows the words, and on Enter writes
 * the selected ones to standard output (each followed by a blank, then a
 * line end; -n a line end each, -0 or --print0 a NUL byte each);
 * Escape writes nothing and ends with the cancel status (-c, 0 by
 * default). With no word and standard input not a terminal, the words
 * are the lines of standard input (with -0 or --read0, its NUL-terminated
 * words); whenever standard input is not a terminal, the keys
 * come from the controlling terminal, which also takes the drawing.
 * With -f, the words that a search shows are written without a terminal;
 * so is the one word that the starting search shows with --select-1.
 * Other statuses: 0 after --help or --version; 2 for a mistake in the
 * options, or no word given with standard input a terminal (usage on
 * standard error); 1 for no word at all in the input, no word that -f
 * shows (or the starting search, with --exit-0), without a controlling terminal to use, when a capability is
 * missing, when the picked words cannot be written, or when reading the
 * words or a key fails or a key read meets end of input; 130 on Ctrl-C;
 * 128 + the signal number after SIGTERM, SIGHUP, SIGINT or SIGQUIT. The terminal is given back on every
 * one of these ways out, and while the menu is stopped (SIGTSTP).
 */
int main(int argc, char **argv)
{
	int first;
	int status;

	setlocale(LC_CTYPE, "");
	first = parse_options(argc, argv);
	if (first < 0)
		return -1 - first;
	status = take_words(argc - first, argv + first);
	if (status >= 0)
		return status;
	if (gl_options.filter)
		return run_filter();
	status = hold_terminal();
	if (status >= 0)
		return status;
	if (fill_screen_words(view_capacity()) < 0) {
		frame_flush();
		restore_term();
		fail_words();
		return 1;
	}
	search_start(gl_options.query);
	/* Keys typed before the first screen (while the words were awaited,
	 * echoed by the terminal's former mode) were typed blind: they
	 * must not act on words the user never saw. */
	tcflush(0, TCIFLUSH);
	view_refilter();
	read_keys();
	frame_flush();
	restore_term();
	return 1;
}
