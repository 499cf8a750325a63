#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

const int WAIT = 5000;

bool exited_with(int status, int code)
{
	return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

/* A client connected to a peer played by the test, showing its
 * "Username: " prompt. */
struct ClientTest : ::testing::Test {
	int lfd = -1;
	int conn = -1;
	client_run cl = {};

	void SetUp() override
	{
		int port = 0;

		lfd = listen_any(&port);
		ASSERT_GE(lfd, 0);
		ASSERT_TRUE(start_client(&cl, { "127.0.0.1",
						std::to_string(port) }));
		conn = accept_within(lfd, WAIT);
		ASSERT_GE(conn, 0);
		ASSERT_TRUE(expect_output(&cl, "Username: ", WAIT)) << cl.seen;
	}

	/* Only a sanitizer writes to the client's standard error. */
	void TearDown() override
	{
		end_all();
		for (int fd : { lfd, conn, cl.in, cl.out })
			if (fd >= 0)
				close(fd);
		EXPECT_EQ(read_file(cl.err), "");
		unlink(cl.err.c_str());
	}

	void type(const std::string &text)
	{
		ASSERT_EQ(write(cl.in, text.data(), text.size()),
			  (ssize_t)text.size());
	}

	void end_input()
	{
		close(cl.in);
		cl.in = -1;
	}

	/* The next frame the peer receives. */
	std::string next_frame()
	{
		return recv_n(conn, 256, WAIT);
	}

	/* Types name and checks the login frame and the first prompt. */
	void log_in(const std::string &name)
	{
		type(name + "\n");
		ASSERT_EQ(next_frame(), frame(name + "\n"));
		ASSERT_TRUE(expect_output(&cl, "Username: \n" + name + ": ",
					  WAIT))
			<< cl.seen;
	}

	/* Its wait status, with all it wrote in cl.seen. */
	int finish()
	{
		int status = wait_exit(cl.pid, WAIT);

		drain_output(&cl, WAIT);
		return status;
	}
};

TEST_F(ClientTest, DialogueWithNickAndExit)
{
	const struct {
		const char *line;
		const char *prompt;
	} steps[] = {
		{ "hello\n", "alice: " },
		{ "/me waves\n", "alice: " },
		{ "/nick bob\n", "bob: " },
		{ "/nickname\n", "ame: " },
		{ "/nick\n", ": " },
		{ "/nick \xe9t\xe9\n", "\xe9t\xe9: " },
	};
	std::string want = "Username: \nalice: ";

	log_in("alice");
	for (const auto &step : steps) {
		type(step.line);
		EXPECT_EQ(next_frame(), frame(step.line));
		ASSERT_TRUE(send_all(conn, "ACK"));
		want += step.prompt;
		ASSERT_TRUE(expect_output(&cl, want, WAIT)) << cl.seen;
	}
	type("/exit\n");
	EXPECT_EQ(next_frame(), frame("/exit\n"));
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, want + "Exiting Client.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

struct ExitLine : ClientTest, ::testing::WithParamInterface<const char *> {
};

/* Any line that begins with "/exit" ends the client without waiting. */
TEST_P(ExitLine, EndsWithoutWaitingForAck)
{
	log_in("alice");
	type(GetParam());
	EXPECT_EQ(next_frame(), frame(GetParam()));
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nalice: Exiting Client.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, ExitLine,
			 ::testing::Values("/exit\n", "/exitnow\n",
					   "/exit now\n", "/exit"));

TEST_F(ClientTest, EndOfInputAtUsername)
{
	end_input();
	EXPECT_TRUE(exited_with(finish(), 1));
	EXPECT_EQ(cl.seen, "Username: No username.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

/* A name ended by the end of input loses its last byte all the same. */
TEST_F(ClientTest, NameWithoutEnterThenEndOfInput)
{
	type("alice");
	EXPECT_EQ(next_frame(), frame("alice"));
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nalic: Could not read.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

TEST_F(ClientTest, EndOfInputAtPrompt)
{
	log_in("alice");
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nalice: Could not read.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

TEST_F(ClientTest, ServerClosesWhileAwaitingAck)
{
	log_in("alice");
	type("hi\n");
	EXPECT_EQ(next_frame(), frame("hi\n"));
	close(conn);
	conn = -1;
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nalice: No ack from server.\n");
}

/* A reset instead of the "ACK" is the server going away as surely as an
 * orderly close. */
TEST_F(ClientTest, ResetWhileAwaitingAck)
{
	log_in("alice");
	type("hi\n");
	EXPECT_EQ(next_frame(), frame("hi\n"));
	close_with_reset(conn);
	conn = -1;
	int status = finish();
	EXPECT_TRUE(exited_with(status, 0))
		<< (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
	EXPECT_EQ(cl.seen, "Username: \nalice: No ack from server.\n");
}

/* A server that goes away after its "ACK", while the user types: the next
 * send fails, which must end the client with its message, not kill it. */
TEST_F(ClientTest, SendToPeerThatHasGone)
{
	log_in("alice");
	type("hi\n");
	EXPECT_EQ(next_frame(), frame("hi\n"));
	ASSERT_TRUE(send_all(conn, "ACK"));
	ASSERT_TRUE(expect_output(&cl, "Username: \nalice: alice: ", WAIT))
		<< cl.seen;
	close_with_reset(conn);
	conn = -1;
	usleep(100 * 1000);
	type("again\n");
	int status = finish();
	EXPECT_TRUE(exited_with(status, 0))
		<< (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
	EXPECT_EQ(cl.seen,
		  "Username: \nalice: alice: Cannot send message to host.\n");
}

/* An empty name gives the prompt ": ", at login as after "/nick ". */
TEST_F(ClientTest, EmptyNames)
{
	log_in("");
	type("/nick x\n");
	EXPECT_EQ(next_frame(), frame("/nick x\n"));
	ASSERT_TRUE(send_all(conn, "ACK"));
	ASSERT_TRUE(expect_output(&cl, "Username: \n: x: ", WAIT)) << cl.seen;
	type("/nick \n");
	EXPECT_EQ(next_frame(), frame("/nick \n"));
	ASSERT_TRUE(send_all(conn, "ACK"));
	ASSERT_TRUE(expect_output(&cl, "Username: \n: x: : ", WAIT)) << cl.seen;
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
}

/* Once the "ACK" is in, the two seconds no longer run: a user may take
 * longer than that over the next line. */
TEST_F(ClientTest, AckEndsTheWait)
{
	log_in("alice");
	type("hi\n");
	EXPECT_EQ(next_frame(), frame("hi\n"));
	ASSERT_TRUE(send_all(conn, "ACK"));
	ASSERT_TRUE(expect_output(&cl, "Username: \nalice: alice: ", WAIT));
	usleep(2600 * 1000);
	type("later\n");
	EXPECT_EQ(next_frame(), frame("later\n"));
	ASSERT_TRUE(send_all(conn, "ACK"));
	ASSERT_TRUE(expect_output(&cl, "Username: \nalice: alice: alice: ",
				  WAIT))
		<< cl.seen;
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nalice: alice: alice: Could not read.\n");
}

TEST_F(ClientTest, InterruptAtPrompt)
{
	log_in("alice");
	kill(cl.pid, SIGINT);
	EXPECT_TRUE(exited_with(finish(), 1));
	EXPECT_EQ(cl.seen, "Username: \nalice: Exiting Client.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

/* One read takes at most a frame: the rest of the line is the next frame,
 * with a prompt of its own and an "ACK" of its own. */
TEST_F(ClientTest, LineLongerThanFrame)
{
	const std::string line = std::string(300, 'x') + "\n";

	log_in("alice");
	type(line);
	EXPECT_EQ(next_frame(), line.substr(0, 256));
	ASSERT_TRUE(send_all(conn, "ACK"));
	ASSERT_TRUE(expect_output(&cl, "Username: \nalice: alice: ", WAIT));
	EXPECT_EQ(next_frame(), frame(line.substr(256)));
	ASSERT_TRUE(send_all(conn, "ACK"));
	ASSERT_TRUE(expect_output(&cl, "Username: \nalice: alice: alice: ",
				  WAIT));
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nalice: alice: alice: Could not read.\n");
}

TEST_F(ClientTest, NoAckWithinTwoSeconds)
{
	log_in("alice");
	type("hi\n");
	EXPECT_EQ(next_frame(), frame("hi\n"));
	long long start = now_ms();
	int status = wait_exit(cl.pid, WAIT);
	long long waited = now_ms() - start;
	drain_output(&cl, WAIT);
	EXPECT_TRUE(exited_with(status, 1));
	EXPECT_EQ(cl.seen, "Username: \nalice: Exiting Client.\n");
	/* Two seconds, not one less or one more. */
	EXPECT_GE(waited, 1500);
	EXPECT_LT(waited, 2900);
}

struct ClientStart : ::testing::Test {
	void TearDown() override
	{
		end_all();
	}
};

TEST_F(ClientStart, UsageAndConnectionErrors)
{
	const std::string port = std::to_string(free_port());
	const struct {
		std::vector<std::string> args;
		const char *out;
	} cases[] = {
		{ {}, "Invalid Input: ./client [host] [port]\n" },
		{ { "127.0.0.1" }, "Invalid Input: ./client [host] [port]\n" },
		{ { "127.0.0.1", "0" }, "Invalid Input: ./client [host] [port].\n" },
		{ { "127.0.0.1", "65536" },
		  "Invalid Input: ./client [host] [port].\n" },
		{ { "127.0.0.1", "-80" },
		  "Invalid Input: ./client [host] [port].\n" },
		{ { "127.0.0.1", "port" },
		  "Invalid Input: ./client [host] [port].\n" },
		{ { "127.0.0.1", "4295008537" },
		  "Invalid Input: ./client [host] [port].\n" },
		{ { "127.0.0.1", "4294967376" },
		  "Invalid Input: ./client [host] [port].\n" },
		{ { "127.0.0.1", "99999999999999999999" },
		  "Invalid Input: ./client [host] [port].\n" },
		{ { "127.0.0.1", port }, "Cannot connect to host.\n" },
	};

	for (const auto &c : cases) {
		client_run cl = {};

		ASSERT_TRUE(start_client(&cl, c.args));
		close(cl.in);
		int status = wait_exit(cl.pid, WAIT);
		drain_output(&cl, WAIT);
		close(cl.out);
		EXPECT_TRUE(exited_with(status, 1)) << c.out;
		EXPECT_EQ(cl.seen, c.out);
		EXPECT_EQ(read_file(cl.err), "");
		unlink(cl.err.c_str());
	}
}

/* The server listens on IPv6 and IPv4 at once; the client reaches it by
 * address of either family and by name. */
TEST(ClientHosts, EveryFormReachesTheServer)
{
	std::vector<std::string> hosts = { "127.0.0.1", "localhost" };
	server_run srv;
	std::string log;

	if (have_ipv6_loopback())
		hosts.push_back("::1");
	else
		fprintf(stderr, "no IPv6 on this host: ::1 not tried\n");
	ASSERT_TRUE(start_server(&srv));
	for (const std::string &host : hosts) {
		client_run cl = {};
		std::string name = "u" + std::to_string(log.size());

		ASSERT_TRUE(start_client(&cl, { host, std::to_string(srv.port) }));
		/* One line at a time: lines that arrive together would
		 * travel in one frame. */
		const std::string prompt = name + ": ";
		const std::pair<std::string, std::string> steps[] = {
			{ "Username: ", name + "\n" },
			{ "Username: \n" + prompt, "hi\n" },
			{ "Username: \n" + prompt + prompt, "/exit\n" },
		};
		for (const auto &step : steps) {
			ASSERT_TRUE(expect_output(&cl, step.first, WAIT))
				<< host << ": " << cl.seen;
			ASSERT_EQ(write(cl.in, step.second.data(),
					step.second.size()),
				  (ssize_t)step.second.size());
		}
		int status = wait_exit(cl.pid, WAIT);
		drain_output(&cl, WAIT);
		EXPECT_TRUE(exited_with(status, 0)) << host;
		EXPECT_EQ(cl.seen, "Username: \n" + name + ": " + name +
					   ": Exiting Client.\n")
			<< host;
		close(cl.in);
		close(cl.out);
		EXPECT_EQ(read_file(cl.err), "");
		unlink(cl.err.c_str());
		log += "***" + name + " connected.\n" + name + ": hi\n***" +
		       name + " disconnected.\n";
		EXPECT_EQ(wait_file(srv.log, log, WAIT), log) << host;
	}
	end_all();
	EXPECT_EQ(read_file(srv.err), "");
	remove_server_files(&srv);
}

}
