#include "server.h"

/* sshd's MaxStartups: between START and FULL the chance of a drop grows
 * with the crowd of silent connections, so a flood of them cannot shut
 * out everyone at once while a few real users still get through. */
bool startup_drop(const struct server_limits *limits, int starting,
		  unsigned roll)
{
	int start = limits->max_startups;
	int full = limits->startups_full;

	if (start <= 0 || starting < start)
		return false;
	if (starting >= full)
		return true;
	int rate = limits->startups_rate;
	int p = (100 - rate) * (starting - start) / (full - start) + rate;

	return roll < (unsigned)p;
}
