#include "join.h"
#include "my.h"
#include "scan.h"

/* Both sides are measured whole, each once: a side, or a result, too long
 * for an int gives NULL rather than a string cut short. */
SCAN_NO_ASAN char *my_strconcat(const char *a, const char *b)
{
	if (!a && !b)
		return NULL;
	return join_two(a, a ? measure(a) : 0, b, b ? measure(b) : 0);
}
