/*
 * Writes one unbuffered byte to descriptor 1, as tputs's output callback.
 */
#include <unistd.h>
#include "menu.h"

int my_termprint(int c)
{
	char byte = (char)c;

	return (int)write(1, &byte, 1);
}
