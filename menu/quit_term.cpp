#include <stdlib.h>
#include <unistd.h>
#include "menu.h"
#include "my.h"

void quit_term(const char *key)
{
	if (!key)
		return;
	if (!my_strcmp(key, "\n")) {
		restore_term();
		if (put_picked(' ', "\n") < 0) {
			const char *msg = "menu: cannot write the picked words\n";
			ssize_t ignored = write(2, msg, (size_t)my_strlen(msg));

			(void)ignored;
			exit(1);
		}
		exit(0);
	}
	if (!my_strcmp(key, "\x1b")) {
		restore_term();
		exit(0);
	}
}
