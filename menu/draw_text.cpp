#include "menu.h"
#include "my.h"

void draw_text(const char *text)
{
	const unsigned char *p = (const unsigned char *)text;

	/* A word is often a file name, and a file name may hold escape
	 * sequences, line breaks or carriage returns: drawn raw, one name
	 * could clear the screen or write over the other words. */
	for (; *p; p++) {
		if (MENU_CONTROL_BYTE(*p)) {
			my_char('^');
			my_char((char)(*p ^ 0x40));
		} else {
			my_char((char)*p);
		}
	}
}
