#include "my.h"
#include "server.h"

const char *const refusal_names[REFUSED_KINDS] = {
	"max-sessions", "max-per-address", "max-startups", "proxy-from",
	"proxy-protocol"
};

/* The bound takes in the name's NUL: a longer text is another name. */
int refusal_kind(const char *limit)
{
	int k = 0;

	if (!limit)
		return REFUSED_KINDS;
	while (k < REFUSED_KINDS &&
	       my_strncmp(limit, refusal_names[k],
			  my_strlen(refusal_names[k]) + 1))
		k++;
	return k;
}
