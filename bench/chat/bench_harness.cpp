#include "bench_harness.h"

#include <unistd.h>

#include <algorithm>

#include "harness.h"

/* The login and the message go out in one send: a user's client sends
 * them one after another, and a benchmark of set-up must not time the
 * round trips of its own sends. */
bool chat_visit(const char *source, int port, const std::string &head,
		bool say_exit, int timeout_ms)
{
	int fd = connect_from(source, port, timeout_ms);
	bool ok;

	if (fd < 0)
		return false;
	ok = send_all(fd, head + frame("u\n") + frame("hi\n")) &&
	     recv_n(fd, 3, timeout_ms) == "ACK";
	if (ok && say_exit) {
		bool ended = false;

		ok = send_frame(fd, "/exit\n") &&
		     recv_to_eof(fd, timeout_ms, &ended).empty() && ended;
	}
	close(fd);
	return ok;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}
