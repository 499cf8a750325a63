#include <errno.h>
#include <stdlib.h>
#include <termcap.h>
#include <unistd.h>
#include "my.h"
#include "program.h"

volatile sig_atomic_t gl_resized;
volatile sig_atomic_t gl_taken_again;
sigset_t gl_key_wait;

namespace {

/* tputs cannot be called from a signal handler, so the bytes that end
 * the marks, show the cursor, clear the screen and leave the alternate
 * screen are rendered once at start, as long as the entry's strings
 * are. */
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
		if (gl_env.cl)
			tputs(gl_env.cl, 1, out);
		if (gl_env.te)
			tputs(gl_env.te, 1, out);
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

void note_resize(int)
{
	gl_resized = 1;
}

/* Set while the terminal is given back for a stop. */
volatile sig_atomic_t stopped;

/* The shell's mode may have been put on the terminal while the menu was
 * stopped, so the menu's mode goes back on, and the screen is taken and
 * drawn afresh. A continue that follows no stop of the menu's own (zsh
 * continues each job that a key binding starts; a SIGSTOP, which the menu
 * never sees, kept the screen) finds the menu's screen where it was, the
 * cursor within its rows: taking it again would place the rows below the
 * cursor, a row too low, so the screen is only drawn again, as after a
 * resize. */
void take_again(void)
{
	if (!gl_env.held)
		return;
	ioctl(0, TCSETA, &menu_mode);
	if (stopped) {
		stopped = 0;
		gl_taken_again = 1;
	} else {
		gl_resized = 1;
	}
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

	stopped = 1;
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

/* The alternate screen only where the entry can both enter and leave
 * it: entered without a way out, the caller's screen would stay lost. */
void find_alternate_screen(void)
{
	const char *ti = term_string("ti");
	const char *te = term_string("te");

	if (ti && te && *ti && *te) {
		gl_env.ti = (char *)ti;
		gl_env.te = (char *)te;
	}
}

/* What leaves the menu's screen, as a string for restore_term (te): the
 * mouse off, then the alternate screen left (the entry's te) or the
 * inline rows cleared; the one in force, and the one being made. */
char *entry_te;
char *leave_string;
char *leave_next;
size_t leave_length;

int count_leave(int c)
{
	leave_length++;
	return c;
}

int store_leave(int c)
{
	leave_next[leave_length++] = (char)c;
	return c;
}

void put_leave(int (*out)(int))
{
	if (gl_mouse)
		for (const char *p = MENU_MOUSE_OFF; *p; p++)
			out(*p);
	if (gl_rows.rows)
		rows_leave(out);
	else if (entry_te)
		for (const char *p = entry_te; *p; p++)
			out(*p);
}

bool render_leave(void)
{
	leave_length = 0;
	put_leave(count_leave);
	leave_next = (char *)malloc(leave_length + 1);
	if (!leave_next)
		return false;
	leave_length = 0;
	put_leave(store_leave);
	leave_next[leave_length] = '\0';
	return true;
}

}

int gl_mouse;

int way_out_changed(void)
{
	sigset_t all;
	sigset_t before;
	char *old = exit_bytes;
	size_t old_length = exit_length;
	char *old_te = gl_env.te;

	/* The handlers see the former bytes or the new ones, never half;
	 * out of memory, the former ones stay. */
	sigfillset(&all);
	sigprocmask(SIG_BLOCK, &all, &before);
	if (!render_leave()) {
		sigprocmask(SIG_SETMASK, &before, NULL);
		return 0;
	}
	gl_env.te = leave_next;
	if (render_exit_bytes()) {
		free(old);
		free(leave_string);
		leave_string = leave_next;
	} else {
		exit_bytes = old;
		exit_length = old_length;
		gl_env.te = old_te;
		free(leave_next);
	}
	sigprocmask(SIG_SETMASK, &before, NULL);
	return gl_env.te == leave_string;
}

void enter_screen(void)
{
	frame_cap(gl_env.ti);
	frame_cap(gl_env.vi);
	if (gl_mouse)
		frame_text(MENU_MOUSE_ON);
	if (gl_options.height)
		rows_take();
}

int hold_terminal(void)
{
	static const int handled[] = {SIGTERM, SIGHUP,  SIGINT, SIGQUIT,
				      SIGWINCH, SIGTSTP, SIGCONT};
	sigset_t caught;

	sigemptyset(&caught);
	for (int sig : handled)
		sigaddset(&caught, sig);
	gl_key_wait = install_handlers(&caught);
	/* The terminal first: a missing capability is then reported on the
	 * terminal, not on the standard output that the caller reads. */
	start_term();
	if (!gl_env.held) {
		restore_term();
		put_text(2, "menu: cannot open the terminal\n");
		return 1;
	}
	/* A read returns with the first byte: the wait for the rest of an
	 * escape sequence is read_keys' alone, so that Escape is not held
	 * up twice, once by the terminal and once by the program. */
	ioctl(0, TCGETA, &menu_mode);
	menu_mode.c_cc[VMIN] = 1;
	menu_mode.c_cc[VTIME] = 0;
	/* The keys' bytes as the terminal sends them: no CR dropped
	 * (igncr) and none swapped for LF or back; CR and LF are both
	 * Enter to the menu. */
	menu_mode.c_iflag &= (unsigned short)~(IGNCR | ICRNL | INLCR);
	ioctl(0, TCSETA, &menu_mode);
	load_capabilities();
	/* Inline, what the terminal showed stays: no alternate screen, and
	 * no clearing of the whole screen, on the way in or out. */
	if (gl_options.height)
		gl_env.cl = NULL;
	else
		find_alternate_screen();
	entry_te = gl_env.te;
	gl_mouse = !gl_options.no_mouse && term_string("Km");
	if (!way_out_changed()) {
		gl_env.te = NULL;
		restore_term();
		put_text(2, "menu: out of memory\n");
		return 1;
	}
	enter_screen();
	return -1;
}
