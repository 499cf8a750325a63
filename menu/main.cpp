#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <time.h>
#include <unistd.h>
#include "menu.h"
#include "my.h"

/*
 * menu [WORD...]: shows the words, and on Enter writes the selected ones,
 * each followed by a blank, then a newline, to standard output; Escape
 * writes nothing. Both end with status 0.
 * With no word and standard input not a terminal, the words are the lines
 * of standard input; whenever standard input is not a terminal, the keys
 * come from the controlling terminal, which also takes the drawing.
 * Other statuses: 2 for no word at all or a lone --help (usage on
 * standard error); 1 without a controlling terminal to use, when a
 * capability is missing, when the picked words cannot be written, or when
 * reading the words or a key fails or a key read meets end of input;
 * 128 + the signal number after SIGTERM, SIGHUP, SIGINT or SIGQUIT. The
 * terminal is given back on every one of these ways out, and while the
 * menu is stopped (SIGTSTP).
 */

namespace {

/* Everything but the result goes to standard error: standard output is
 * read by the caller as the list of picked words (rm $(menu *.log)). */
void say(const char *msg)
{
	ssize_t ignored = write(2, msg, (size_t)my_strlen(msg));

	(void)ignored;
}

/* tputs cannot be called from a signal handler, so the bytes that end
 * the marks, show the cursor and clear the screen are rendered once at
 * start, as long as the entry's strings are. */
char *exit_bytes;
size_t exit_length;
struct termio menu_mode;

int count_byte(int c)
{
	exit_length++;
	return c;
}

int store_byte(int c)
{
	exit_bytes[exit_length++] = (char)c;
	return c;
}

bool render_exit_bytes(void)
{
	int (*pass[])(int) = {count_byte, store_byte};

	for (int (*out)(int) : pass) {
		exit_length = 0;
		tputs(gl_env.se, 1, out);
		tputs(gl_env.ue, 1, out);
		tputs(gl_env.ve, 0, out);
		tputs(gl_env.cl, 1, out);
		if (out == count_byte) {
			exit_bytes = (char *)malloc(exit_length + 1);
			if (!exit_bytes)
				return false;
		}
	}
	return true;
}

/* Leaves the terminal as the menu found it, only while the menu holds
 * it: afterwards descriptor 1 is the caller's standard output, which
 * must receive nothing but the picked words. */
void give_back(void)
{
	if (!gl_env.held)
		return;
	ssize_t ignored = write(1, exit_bytes, exit_length);

	(void)ignored;
	ioctl(0, TCSETA, &gl_env.saved_term);
}

void exit_menu(int sig)
{
	give_back();
	_exit(128 + sig);
}

volatile sig_atomic_t resized;
volatile sig_atomic_t taken_again;

void note_resize(int)
{
	resized = 1;
}

/* The shell's mode may have been put on the terminal while the menu was
 * stopped, so the menu's mode goes back on, and the screen is drawn
 * afresh. */
void take_again(void)
{
	if (!gl_env.held)
		return;
	ioctl(0, TCSETA, &menu_mode);
	taken_again = 1;
}

void continue_menu(int)
{
	int saved = errno;

	take_again();
	errno = saved;
}

/* Ctrl-Z is a plain byte in the menu's mode, so only a SIGTSTP sent by
 * kill gets here: the shell gets its terminal back before the menu
 * stops, and the menu takes it again when it continues. */
void stop_menu(int)
{
	int saved = errno;
	struct sigaction stop = {};
	struct sigaction again;
	sigset_t tstp;

	give_back();
	stop.sa_handler = SIG_DFL;
	sigaction(SIGTSTP, &stop, &again);
	sigemptyset(&tstp);
	sigaddset(&tstp, SIGTSTP);
	raise(SIGTSTP);
	sigprocmask(SIG_UNBLOCK, &tstp, NULL);
	sigprocmask(SIG_BLOCK, &tstp, NULL);
	sigaction(SIGTSTP, &again, NULL);
	/* After a stop, SIGCONT waits (blocked here) and its handler takes
	 * the terminal again. The stop is dropped in an orphaned process
	 * group: then no SIGCONT comes, and the terminal is taken at once. */
	sigpending(&tstp);
	if (sigismember(&tstp, SIGCONT) != 1)
		take_again();
	errno = saved;
}

/* Installs the handlers with every signal that the menu catches blocked,
 * and gives back the mask to wait for keys with: the inherited one, less
 * those. */
sigset_t install_handlers(const sigset_t *caught)
{
	static const int fatal[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
	struct sigaction act = {};
	struct sigaction old;
	sigset_t waiting;

	sigprocmask(SIG_BLOCK, caught, &waiting);
	act.sa_mask = *caught;
	act.sa_handler = exit_menu;
	for (int sig : fatal) {
		/* A signal ignored by whoever started us (nohup) stays so. */
		sigaction(sig, NULL, &old);
		if (old.sa_handler != SIG_IGN)
			sigaction(sig, &act, NULL);
	}
	act.sa_handler = stop_menu;
	sigaction(SIGTSTP, NULL, &old);
	if (old.sa_handler != SIG_IGN)
		sigaction(SIGTSTP, &act, NULL);
	/* No SA_RESTART: the wait for a key must end on a resize or a
	 * continue, to draw again. */
	act.sa_handler = continue_menu;
	sigaction(SIGCONT, &act, NULL);
	act.sa_handler = note_resize;
	sigaction(SIGWINCH, &act, NULL);
	for (int i = 1; i < NSIG; i++)
		if (sigismember(caught, i) == 1)
			sigdelset(&waiting, i);
	return waiting;
}

void relayout(void)
{
	resized = 0;
	/* A layout draws the cursor element after every element, where it
	 * stands at that moment, so when it moves a first pass leaves a
	 * stray copy at its former place; a second pass, every position
	 * settled, draws none, and its clear wipes the stray. */
	show_elements();
	if (!gl_env.too_small)
		show_elements();
}

/* Hands each whole key at the front of buf (have bytes) to char_check,
 * and all that is left as one key when flush is set; returns how many
 * bytes, the start of an escape sequence, are kept at the front. */
int take_keys(char *buf, int have, bool flush)
{
	char key[MENU_KEY_MAX + 1];
	int at = 0;

	while (at < have) {
		int length = key_length(buf + at, have - at);

		if (length == 0) {
			if (!flush)
				break;
			length = have - at;
		}
		memcpy(key, buf + at, (size_t)length);
		key[length] = '\0';
		at += length;
		char_check(key);
	}
	memmove(buf, buf + at, (size_t)(have - at));
	return have - at;
}

/* Keys and drawing move to the controlling terminal: standard input
 * carries the words, or belongs to the caller's pipeline. */
bool use_controlling_terminal(void)
{
	int tty = open("/dev/tty", O_RDWR | O_NOCTTY);

	if (tty < 0)
		return false;
	if (tty != 0) {
		if (dup2(tty, 0) != 0) {
			close(tty);
			return false;
		}
		close(tty);
	}
	return true;
}

}

int main(int argc, char **argv)
{
	static const int handled[] = {SIGTERM, SIGHUP,  SIGINT, SIGQUIT,
				      SIGWINCH, SIGTSTP, SIGCONT};
	static const int between_keys[] = {SIGWINCH, SIGTSTP, SIGCONT};
	sigset_t caught;
	sigset_t waiting;
	sigset_t drawing;
	char **words = argv + 1;
	char **lines = NULL;
	int count = argc - 1;
	/* Room for many keys, and more than the longest unfinished escape
	 * sequence kept from one read for the next. */
	char buf[256];
	int have = 0;

	setlocale(LC_CTYPE, "");
	if (argc == 2 && !my_strcmp(argv[1], "--help")) {
		say("usage: menu WORD...\n");
		return 2;
	}
	if (!isatty(0)) {
		if (count == 0) {
			lines = read_words(0, &count);
			if (!lines) {
				say(errno == ENOMEM ? "menu: out of memory\n"
					: "menu: cannot read the words\n");
				return 1;
			}
			words = lines;
		}
		if (count > 0 && !use_controlling_terminal()) {
			free(lines);
			say("menu: no controlling terminal\n");
			return 1;
		}
	}
	if (count == 0) {
		free(lines);
		say("usage: menu WORD...\n");
		return 2;
	}
	setup_elements(count, words);
	if (!gl_env.elements) {
		free(lines);
		say("menu: out of memory\n");
		return 1;
	}
	sigemptyset(&caught);
	for (int sig : handled)
		sigaddset(&caught, sig);
	waiting = install_handlers(&caught);
	/* The terminal first: a missing capability is then reported on the
	 * terminal, not on the standard output that the caller reads. */
	start_term();
	if (!gl_env.held) {
		restore_term();
		say("menu: cannot open the terminal\n");
		return 1;
	}
	ioctl(0, TCGETA, &menu_mode);
	initialize_termcaps();
	if (!render_exit_bytes()) {
		restore_term();
		say("menu: out of memory\n");
		return 1;
	}
	tputs(gl_env.vi, 1, my_termprint);
	show_elements();
	/* Resizes, stops and continues are taken only while waiting for a
	 * key (ppoll unblocks them atomically), so none is lost between the
	 * check and the wait, and none cuts into a drawing. */
	drawing = waiting;
	for (int sig : between_keys)
		sigaddset(&drawing, sig);
	sigprocmask(SIG_SETMASK, &drawing, NULL);
	for (;;) {
		struct pollfd in = {0, POLLIN, 0};
		/* As long as the terminal's own wait for a further byte. */
		struct timespec rest = {0, 100000000};
		int ready;
		ssize_t n;

		if (taken_again) {
			taken_again = 0;
			tputs(gl_env.vi, 1, my_termprint);
			relayout();
		} else if (resized) {
			relayout();
		}
		ready = ppoll(&in, 1, have ? &rest : NULL, &waiting);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready < 0)
			break;
		/* No more of the sequence came: ESC was Escape, the rest an
		 * unknown key. */
		if (ready == 0) {
			have = take_keys(buf, have, true);
			continue;
		}
		n = read(0, buf + have, sizeof buf - (size_t)have);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		have = take_keys(buf, have + (int)n, false);
	}
	restore_term();
	return 1;
}
