#include "client.h"
#include "my.h"

/* The server trims its copy of the name the same way: both sides must
 * agree on it whatever the last byte is. */
char *take_name(const char *text)
{
	char *name = my_strdup(text);
	int len = my_strlen(name);

	if (len > 0)
		name[len - 1] = '\0';
	return name;
}
