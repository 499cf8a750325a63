#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termcap.h>
#include <unistd.h>
#include "menu.h"
#include "my.h"

/*
 * menu WORD...: shows the words, and on Enter writes the selected ones,
 * each followed by a blank, then a newline, to standard output; Escape
 * writes nothing. Both end with status 0.
 * Other statuses: 2 for no word or a lone --help (usage on standard
 * error); 1 when standard input is not a terminal, when a capability is
 * missing, or when reading a key fails or meets end of input; 128 + the
 * signal number after SIGTERM, SIGHUP, SIGINT or SIGQUIT. The terminal is
 * given back on every one of these ways out.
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
 * start. */
char exit_bytes[256];
int exit_length;

int collect(int c)
{
	if (exit_length < (int)sizeof exit_bytes)
		exit_bytes[exit_length++] = (char)c;
	return c;
}

void exit_menu(int sig)
{
	ssize_t ignored = write(1, exit_bytes, (size_t)exit_length);

	(void)ignored;
	ioctl(0, TCSETA, &gl_env.saved_term);
	dup2(gl_env.saved_stdout, 1);
	_exit(128 + sig);
}

volatile sig_atomic_t resized;

void note_resize(int)
{
	resized = 1;
}

/* Installs the handlers with every signal of ends blocked, and gives back
 * the mask to wait for keys with: the inherited one, less ends. */
sigset_t install_handlers(const sigset_t *ends)
{
	static const int fatal[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
	struct sigaction act = {};
	sigset_t waiting;

	sigprocmask(SIG_BLOCK, ends, &waiting);
	act.sa_mask = *ends;
	act.sa_handler = exit_menu;
	for (int sig : fatal) {
		struct sigaction old;

		/* A signal ignored by whoever started us (nohup) stays so. */
		sigaction(sig, NULL, &old);
		if (old.sa_handler != SIG_IGN)
			sigaction(sig, &act, NULL);
	}
	/* No SA_RESTART: the wait for a key must end on a resize. */
	act.sa_handler = note_resize;
	sigaction(SIGWINCH, &act, NULL);
	for (int sig : fatal)
		sigdelset(&waiting, sig);
	sigdelset(&waiting, SIGWINCH);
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

}

int main(int argc, char **argv)
{
	sigset_t ends;
	sigset_t waiting;
	sigset_t drawing;
	char key[8];
	ssize_t n;

	if (argc < 2 || (argc == 2 && !my_strcmp(argv[1], "--help"))) {
		say("usage: menu WORD...\n");
		return 2;
	}
	if (!isatty(0)) {
		say("menu: standard input is not a terminal\n");
		return 1;
	}
	setup_elements(argc - 1, argv + 1);
	if (!gl_env.elements) {
		say("menu: out of memory\n");
		return 1;
	}
	sigemptyset(&ends);
	sigaddset(&ends, SIGTERM);
	sigaddset(&ends, SIGHUP);
	sigaddset(&ends, SIGINT);
	sigaddset(&ends, SIGQUIT);
	sigaddset(&ends, SIGWINCH);
	waiting = install_handlers(&ends);
	/* The terminal first: a missing capability is then reported on the
	 * terminal, not on the standard output that the caller reads. */
	start_term();
	initialize_termcaps();
	tputs(gl_env.se, 1, collect);
	tputs(gl_env.ue, 1, collect);
	tputs(gl_env.ve, 0, collect);
	tputs(gl_env.cl, 1, collect);
	tputs(gl_env.vi, 1, my_termprint);
	show_elements();
	/* A resize is taken only while waiting for a key (ppoll unblocks it
	 * atomically), so none is lost between the check and the wait. */
	drawing = waiting;
	sigaddset(&drawing, SIGWINCH);
	sigprocmask(SIG_SETMASK, &drawing, NULL);
	for (;;) {
		struct pollfd in = {0, POLLIN, 0};

		if (resized)
			relayout();
		if (ppoll(&in, 1, NULL, &waiting) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		n = read(0, key, sizeof key - 1);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		key[n] = '\0';
		char_check(key);
	}
	restore_term();
	return 1;
}
