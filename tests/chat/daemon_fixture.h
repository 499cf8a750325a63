#ifndef CHAT_DAEMON_FIXTURE_H
#define CHAT_DAEMON_FIXTURE_H

/*
 * A server started by each test with the options it gives, and the waits
 * and checks that the tests of the server as an operator runs it share.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const int WAIT = 5000;

inline int local_port(int fd)
{
	struct sockaddr_in addr = {};
	socklen_t len = sizeof(addr);

	getsockname(fd, (struct sockaddr *)&addr, &len);
	return ntohs(addr.sin_port);
}

inline bool exited_with(int status, int code)
{
	return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

/* How many times part occurs in text. */
inline int count(const std::string &text, const std::string &part)
{
	int n = 0;

	for (size_t at = text.find(part); at != std::string::npos;
	     at = text.find(part, at + 1))
		n++;
	return n;
}

/* The refusals that a log tells: its entries one by one, in either form
 * of the log, and the counts of those left out ("Refused N more
 * connections.", "more":N). The entries alone in *each when not NULL. */
inline int refusals_in(const std::string &log, int *each = NULL)
{
	int one = count(log, "Refused ") - count(log, " more connections.") +
		  count(log, "\"kind\":\"refused\",\"pid\":") -
		  count(log, ",\"more\":");
	int more = 0;

	for (const std::string key : { "Refused ", ",\"more\":" }) {
		for (size_t at = log.find(key); at != std::string::npos;
		     at = log.find(key, at + 1)) {
			size_t digits = at + key.size();
			size_t end = log.find_first_not_of("0123456789", digits);

			if (end > digits && (log.compare(end, 18, " more connections.") == 0 ||
					     key[0] == ','))
				more += atoi(log.c_str() + digits);
		}
	}
	if (each)
		*each = one;
	return one + more;
}

/* A server started by each test with the options it gives. */
struct DaemonTest : ::testing::Test {
	server_run srv = { -1, 0, "", "" };
	std::vector<int> socks;

	bool start(const std::vector<std::string> &options)
	{
		server_start how;

		how.before = options;
		how.leak_checks = false;
		return start_server_as(&srv, how);
	}

	void TearDown() override
	{
		for (int fd : socks)
			close(fd);
		end_all();
		if (!srv.err.empty()) {
			EXPECT_EQ(read_file(srv.err), "");
		}
		remove_server_files(&srv);
	}

	/* A connection from source (NULL: 127.0.0.1), kept for TearDown. */
	int join(const char *source = NULL)
	{
		int fd = connect_from(source, srv.port);

		if (fd >= 0)
			socks.push_back(fd);
		return fd;
	}

	/* A connection that logs in as name and has its first message
	 * acknowledged. */
	int user(const std::string &name, const char *source = NULL)
	{
		int fd = join(source);

		if (fd < 0 || !send_frame(fd, name + "\n") ||
		    !send_frame(fd, "hi\n") || recv_n(fd, 3, WAIT) != "ACK")
			return -1;
		return fd;
	}

	/* Whether the server closed fd without a byte. */
	bool turned_away(int fd)
	{
		bool ended = false;

		return recv_to_eof(fd, WAIT, &ended) == "" && ended;
	}

	/* Waits until the server has n sessions (zombies gone too). */
	bool sessions_are(size_t n)
	{
		long long end = now_ms() + WAIT;

		while (children_of(srv.pid).size() != n && now_ms() < end)
			usleep(2000);
		return children_of(srv.pid).size() == n;
	}

	/* Stops the server with sig; its wait status. */
	int stop(int sig = SIGTERM)
	{
		kill(srv.pid, sig);
		return wait_exit(srv.pid, WAIT);
	}
};

}

#endif
