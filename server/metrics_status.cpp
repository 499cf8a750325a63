#include "my.h"
#include "server.h"

namespace {

bool starts(const char *text, int len, const char *with)
{
	int n = my_strlen(with);

	return len >= n && !my_strncmp(text, with, n);
}

}

/* "METHOD SP TARGET SP HTTP/1.x" and a line end, nothing more lenient:
 * the endpoint is read by scrapers, not by people typing. */
int metrics_status(const char *req, int len)
{
	int sp1 = -1;
	int sp2 = -1;
	int eol = -1;

	for (int i = 0; i < len && eol < 0; i++) {
		if (req[i] == '\r' || req[i] == '\n')
			eol = i;
		else if (req[i] == ' ' && sp1 < 0)
			sp1 = i;
		else if (req[i] == ' ' && sp2 < 0)
			sp2 = i;
		else if (req[i] == ' ' || (unsigned char)req[i] < 0x21 ||
			 req[i] == 0x7f)
			return 400;
	}
	if (sp1 <= 0 || sp2 <= sp1 + 1 || eol != sp2 + 9 ||
	    !starts(req + sp2 + 1, len - sp2 - 1, "HTTP/1.") ||
	    req[sp2 + 8] < '0' || req[sp2 + 8] > '9')
		return 400;
	const char *target = req + sp1 + 1;
	int target_len = sp2 - sp1 - 1;
	bool ours = target_len >= 8 && !my_strncmp(target, "/metrics", 8) &&
		    (target_len == 8 || target[8] == '?');

	if (!ours)
		return 404;
	if (!(sp1 == 3 && starts(req, len, "GET")) &&
	    !(sp1 == 4 && starts(req, len, "HEAD")))
		return 405;
	return 200;
}
