#include "menu.h"
#include "my.h"

void no_underline_refresh(int i)
{
	move_next(i);
	if (gl_env.elements[i].selected)
		highlight_on();
	my_str(gl_env.elements[i].text);
	highlight_off();
}
