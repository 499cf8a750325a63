#include <unistd.h>
#include "my.h"
#include "program.h"

/* Nothing is left to tell of a message that cannot be written. */
void put_text(int fd, const char *text)
{
	ssize_t ignored = write(fd, text, (size_t)my_strlen(text));

	(void)ignored;
}
