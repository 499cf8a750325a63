#include "my.h"
#include "server.h"

/* The last byte goes whatever it is: it is normally the line end, and the
 * client trims its own copy the same way, so both sides agree on the name. */
void take_name(char *name, const char *text)
{
	int len = chat_name_len(my_strlen(text));
	int i;

	for (i = 0; i < len; i++)
		name[i] = text[i];
	name[i] = '\0';
}
