#include <stdlib.h>
#include "menu.h"
#include "my.h"

void quit_term(const char *key)
{
	int i;

	if (!key)
		return;
	if (!my_strcmp(key, "\n")) {
		restore_term();
		for (i = 0; i < gl_env.count; i++) {
			if (gl_env.elements[i].selected) {
				my_str(gl_env.elements[i].text);
				my_str(" ");
			}
		}
		my_char('\n');
		exit(0);
	}
	if (!my_strcmp(key, "\x1b")) {
		restore_term();
		exit(0);
	}
}
