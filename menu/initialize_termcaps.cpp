#include <stdlib.h>
#include <termcap.h>
#include "menu.h"

void initialize_termcaps(void)
{
	char entry[2048];

	/* A failed load is not checked here: every lookup then fails and
	 * get_cap names the first capability. */
	tgetent(entry, getenv("TERM"));
	gl_env.kl = get_cap("kl");
	gl_env.kr = get_cap("kr");
	gl_env.ku = get_cap("ku");
	gl_env.kd = get_cap("kd");
	gl_env.us = get_cap("us");
	gl_env.ue = get_cap("ue");
	gl_env.so = get_cap("so");
	gl_env.se = get_cap("se");
	gl_env.cm = get_cap("cm");
	gl_env.cl = get_cap("cl");
	gl_env.vi = get_cap("vi");
	gl_env.ve = get_cap("ve");
}
