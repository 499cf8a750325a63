#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>

#include "server.h"

namespace {

/* The next number of text, up to ':' or the end; "-1" is none. */
int next_number(const char **text)
{
	char piece[16];
	int n = 0;
	long long v;

	while (**text && **text != ':' && n < (int)sizeof(piece) - 1)
		piece[n++] = *(*text)++;
	piece[n] = '\0';
	if (**text == ':')
		(*text)++;
	if (piece[0] == '-' && piece[1] == '1' && !piece[2])
		return -1;
	v = read_decimal(piece, 1 << 20);
	return v < 0 ? -2 : (int)v;
}

bool listening(int fd)
{
	int on = 0;
	socklen_t len = sizeof(on);

	return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on;
}

}

/* The descriptors were left open across the exec on purpose; from here
 * on no later exec (the next reload names them again) must inherit
 * them unnamed. */
int handed_state(struct handed_state *st)
{
	const char *text = getenv(RELOAD_VARIABLE);

	if (!text)
		return 0;
	st->listener = next_number(&text);
	st->table = next_number(&text);
	st->metrics = next_number(&text);
	unsetenv(RELOAD_VARIABLE);
	if (st->listener < 0 || st->table < -1 || st->metrics < -1 ||
	    !listening(st->listener))
		return 0;
	fcntl(st->listener, F_SETFD, FD_CLOEXEC);
	if (st->table >= 0)
		fcntl(st->table, F_SETFD, FD_CLOEXEC);
	if (st->metrics >= 0)
		fcntl(st->metrics, F_SETFD, FD_CLOEXEC);
	return 1;
}
