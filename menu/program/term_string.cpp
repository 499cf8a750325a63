#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include "program.h"

namespace {

/* The capabilities of an ANSI terminal that a vt100 understands as well,
 * for a TERM that names no screen the menu can draw on: every terminal
 * emulator in use takes them. No alternate screen: a vt100 has none. */
const struct {
	const char *name;
	const char *cap;
} ansi[] = {
	{"kl", "\x1b[D"},  {"kr", "\x1b[C"},   {"ku", "\x1b[A"},
	{"kd", "\x1b[B"},  {"us", "\x1b[4m"},  {"ue", "\x1b[m"},
	{"so", "\x1b[7m"}, {"se", "\x1b[m"},   {"cm", "\x1b[%i%p1%d;%p2%dH"},
	{"cl", "\x1b[H\x1b[J"}, {"vi", "\x1b[?25l"}, {"ve", "\x1b[?25h"},
	{"ce", "\x1b[K"},  {"cd", "\x1b[J"},   {"u7", "\x1b[6n"},
};

bool built_in;

/* Whether TERM names an entry that can place the cursor: unset, empty,
 * unknown, or such as dumb, it names no screen to draw on. */
bool entry_is_a_screen(void)
{
	const char *term = getenv("TERM");
	char entry[2048];

	return term && *term && tgetent(entry, term) == 1 &&
	       tgetstr("cm", NULL) != NULL;
}

}

void load_capabilities(void)
{
	if (entry_is_a_screen()) {
		initialize_termcaps();
		return;
	}
	built_in = true;
	gl_env.kl = (char *)term_string("kl");
	gl_env.kr = (char *)term_string("kr");
	gl_env.ku = (char *)term_string("ku");
	gl_env.kd = (char *)term_string("kd");
	gl_env.us = (char *)term_string("us");
	gl_env.ue = (char *)term_string("ue");
	gl_env.so = (char *)term_string("so");
	gl_env.se = (char *)term_string("se");
	gl_env.cm = (char *)term_string("cm");
	gl_env.cl = (char *)term_string("cl");
	gl_env.vi = (char *)term_string("vi");
	gl_env.ve = (char *)term_string("ve");
}

const char *term_string(const char *name)
{
	if (!built_in)
		return tgetstr(name, NULL);
	for (const auto &c : ansi)
		if (!strcmp(c.name, name))
			return c.cap;
	return NULL;
}

int term_flag(const char *name)
{
	/* A vt100 moves safely in standout mode. */
	if (built_in)
		return !strcmp(name, "ms");
	return tgetflag(name) > 0;
}
