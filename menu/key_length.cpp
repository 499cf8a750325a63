#include "menu.h"

namespace {

bool in(unsigned char c, unsigned char low, unsigned char high)
{
	return c >= low && c <= high;
}

}

int key_length(const char *bytes, int n)
{
	const unsigned char *b = (const unsigned char *)bytes;
	int i = 2;

	if (n < 1)
		return 0;
	if (b[0] != 0x1b)
		return 1;
	if (n == 1)
		return 0;
	if (b[1] == '[') {
		while (i < n && i < MENU_KEY_MAX && in(b[i], 0x30, 0x3f))
			i++;
		while (i < n && i < MENU_KEY_MAX && in(b[i], 0x20, 0x2f))
			i++;
		if (i == MENU_KEY_MAX)
			return i;
		if (i == n)
			return 0;
		/* A byte that cannot belong to the sequence starts the next
		 * key: a broken sequence must not eat a key typed after it. */
		return in(b[i], 0x40, 0x7e) ? i + 1 : i;
	}
	if (b[1] == 'O') {
		if (n == 2)
			return 0;
		return in(b[2], 0x20, 0x7e) ? 3 : 2;
	}
	/* Alt and a key; before ESC or a control byte, ESC was typed alone. */
	return in(b[1], 0x20, 0x7e) ? 2 : 1;
}
