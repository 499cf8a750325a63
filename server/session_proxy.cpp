#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include "proxy.h"
#include "server.h"

namespace {

void quietly(int fd)
{
	close(fd);
	end_process(0);
}

void client_address(const struct proxy_source *src,
		    struct sockaddr_storage *peer)
{
	*peer = sockaddr_storage();
	if (src->family == AF_INET) {
		struct sockaddr_in *in4 = (struct sockaddr_in *)peer;

		in4->sin_family = AF_INET;
		in4->sin_port = htons((uint16_t)src->port);
		memcpy(&in4->sin_addr, src->addr, 4);
	} else {
		struct sockaddr_in6 *in6 = (struct sockaddr_in6 *)peer;

		in6->sin6_family = AF_INET6;
		in6->sin6_port = htons((uint16_t)src->port);
		memcpy(&in6->sin6_addr, src->addr, 16);
	}
}

/*
 * The key goes into the slot before the others are counted: of two
 * sessions of one client that start together, at least the later one
 * then sees the other, so the limit is never passed (at worst both are
 * refused). The listener wrote the slot with no family, so a session
 * still waiting for its header counts for nobody.
 */
int over_limit(const struct session_setup *setup,
	       const struct sockaddr_storage *peer)
{
	struct session_table *t = &gl_sessions;
	struct session_slot probe = {};
	volatile struct session_slot *own;
	int same = 0;

	if (setup->slot < 0)
		return 0;
	table_key(peer, &probe);
	own = t->slots + setup->slot;
	for (int i = 0; i < 8; i++)
		own->key[i] = probe.key[i];
	own->family = probe.family;
	__atomic_thread_fence(__ATOMIC_SEQ_CST);
	if (setup->max_per_address <= 0 ||
	    in_networks(setup->exempt, setup->exempt_count, peer))
		return 0;
	long long until = mono_ms() + LEAVING_WAIT_MS;
	for (;;) {
		int high = t->shared->high;

		same = 0;
		for (int i = 0; i < high; i++) {
			volatile struct session_slot *s = t->slots + i;
			int match = s->pid != 0 && s->family == probe.family &&
				    t->logged_in[i] != SLOT_LEAVING;

			for (int k = 0; match && k < 8; k++)
				match = s->key[k] == probe.key[k];
			same += match;
		}
		/* A session of the client may be reading its "/exit" this
		 * moment, or not even its login yet, under load (see
		 * LEAVING_WAIT_MS). */
		if (same <= setup->max_per_address || mono_ms() >= until)
			return same > setup->max_per_address;
		struct timespec pause = { 0, 5 * 1000000L };
		nanosleep(&pause, NULL);
	}
}

}

/* What the balancer says of its client decides the log and the limit;
 * the balancer's own address stands only where the header names no
 * client. Nothing is logged for a connection that sent nothing, as for
 * any connection that ends before its login. */
long long session_proxy(int fd, const struct session_setup *setup,
			long long login_ms, struct sockaddr_storage *peer)
{
	struct proxy_source src;
	long long start = mono_ms();
	int r = read_proxy_header(fd, login_ms, &src);

	if (r != PROXY_DONE) {
		if (gl_session_end) {
			close(fd);
			end_process(1);
		}
		/* A peer that said nothing until the login timeout held a
		 * process all that time: a balancer that sends no header
		 * is worth a line, though one that hung up is not. */
		if (!src.reason && r != PROXY_LATE)
			quietly(fd);
		log_header_refusal(peer, src.reason ? src.reason :
						      "nothing sent in time");
		quietly(fd);
	}
	if (src.command == PROXY_LOCAL) {
		if (log_takes_writes())
			send(fd, CHECK_ANSWER, CHECK_ANSWER_SIZE, MSG_NOSIGNAL);
		quietly(fd);
	}
	if (src.command == PROXY_CLIENT)
		client_address(&src, peer);
	if (over_limit(setup, peer)) {
		/* Refused, it counts for nobody from now on. */
		gl_sessions.slots[setup->slot].family = 0;
		log_refusal(peer, "max-per-address", setup->max_per_address);
		quietly(fd);
	}
	if (login_ms <= 0)
		return 0;
	long long left = login_ms - (mono_ms() - start);
	return left > 0 ? left : 1;
}
