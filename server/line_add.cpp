#include "server.h"

void line_add(struct session_out *out, const char *str)
{
	while (*str && out->len < SESSION_LINE_SIZE)
		out->line[out->len++] = *str++;
}
