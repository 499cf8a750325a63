#include "client.h"
#include "my.h"

/* The server trims its copy of the name the same way: both sides must
 * agree on it whatever the last byte is. */
char *take_name(const char *text)
{
	char *name = my_strdup(text);

	if (name)
		name[chat_name_len(my_strlen(name))] = '\0';
	return name;
}
