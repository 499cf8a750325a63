/*
 * Ends the menu through end_menu, which gets the output options unchanged.
 */
#include "program.h"

void finish(int picked)
{
	end_menu(picked, gl_options.after, gl_options.last,
		 gl_options.cancel_status);
}
