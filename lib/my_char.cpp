/*
 * Sends one byte unbuffered to descriptor 1; the write's result is dropped.
 */
#include <unistd.h>

#include "my.h"

void my_char(char c)
{
	ssize_t r = write(1, &c, 1);
	(void)r;
}
