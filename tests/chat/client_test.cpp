#include <gtest/gtest.h>

#include <ctype.h>
#include <netinet/in.h>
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
	std::vector<std::string> options;	/* before host and port */

	void SetUp() override
	{
		int port = 0;
		std::vector<std::string> args = options;

		lfd = listen_any(&port);
		ASSERT_GE(lfd, 0);
		args.push_back("127.0.0.1");
		args.push_back(std::to_string(port));
		ASSERT_TRUE(start_client(&cl, args));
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

	/* What it wrote to standard error so far, which is then emptied. */
	std::string take_errors()
	{
		std::string err = read_file(cl.err);

		truncate(cl.err.c_str(), 0);
		return err;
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
	EXPECT_TRUE(exited_with(finish(), 1));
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
	EXPECT_TRUE(exited_with(status, 1))
		<< (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
	EXPECT_EQ(cl.seen, "Username: \nalice: No ack from server.\n");
}

/* A server that acknowledges in two parts: the rest of the
 * acknowledgement comes while the user types, and is no close. */
TEST_F(ClientTest, BytesWhileTheUserTypes)
{
	log_in("alice");
	type("hi\n");
	EXPECT_EQ(next_frame(), frame("hi\n"));
	ASSERT_TRUE(send_all(conn, "A"));
	ASSERT_TRUE(expect_output(&cl, "Username: \nalice: alice: ", WAIT))
		<< cl.seen;
	ASSERT_TRUE(send_all(conn, "CK"));
	usleep(100 * 1000);
	type("again\n");
	EXPECT_EQ(next_frame(), frame("again\n"));
	ASSERT_TRUE(send_all(conn, "ACK"));
	ASSERT_TRUE(expect_output(&cl, "Username: \nalice: alice: alice: ",
				  WAIT))
		<< cl.seen;
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen,
		  "Username: \nalice: alice: alice: Could not read.\n");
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

/* Without -l, what one read returns is one frame: a script written at
 * once becomes the user name, line ends and all. */
TEST_F(ClientTest, LinesTogetherTravelTogether)
{
	const std::string script = "bob\nline one\n/exit\n";

	type(script);
	EXPECT_EQ(next_frame(), frame(script));
	ASSERT_TRUE(expect_output(&cl, "Username: \nbob\nline one\n/exit: ",
				  WAIT))
		<< cl.seen;
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nbob\nline one\n/exit: Could not read.\n");
}

/* The client in line mode, as a script drives it. */
struct LineClientTest : ClientTest {
	LineClientTest()
	{
		options = { "-l" };
	}

	/* The peer takes the next frame, which must be text's, and
	 * acknowledges it. */
	void answer(const std::string &text)
	{
		EXPECT_EQ(next_frame(), frame(text));
		ASSERT_TRUE(send_all(conn, "ACK"));
	}
};

/* A whole script in one write: a frame a line, each after the "ACK" of
 * the one before; a line longer than a frame goes as two; nothing after
 * "/exit" is sent. */
TEST_F(LineClientTest, ScriptInOneWrite)
{
	const std::string long_line = std::string(300, 'x') + "\n";

	type("bob\nline one\n/me waves\n/nick carol\n" + long_line +
	     "/exit\nnever sent\n");
	EXPECT_EQ(next_frame(), frame("bob\n"));
	for (const std::string &piece :
	     { std::string("line one\n"), std::string("/me waves\n"),
	       std::string("/nick carol\n"), long_line.substr(0, FRAME_SIZE),
	       long_line.substr(FRAME_SIZE) })
		answer(piece);
	EXPECT_EQ(next_frame(), frame("/exit\n"));
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nbob: bob: bob: carol: carol: carol: "
			   "Exiting Client.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

/* Whole lines: a command acts only at the start of a line, never in the
 * middle of a long one (the cut moves so that no later piece starts with
 * '/'); a line of exactly a frame is one frame, its line end and a "\r"
 * before it dropped; "\r\n" ends a line as "\n" does; a line holding a
 * NUL goes up to it, with a warning, and nothing after the NUL is sent,
 * whichever piece of the line holds it. */
TEST_F(LineClientTest, WholeLines)
{
	const std::string d = std::string(FRAME_SIZE, 'D');
	const std::string e = std::string(FRAME_SIZE, 'E');
	const std::string x = std::string(FRAME_SIZE, 'x');
	const struct {
		std::string line;
		std::vector<std::string> frames;
	} cases[] = {
		{ d + "/exit now\n", { d.substr(1), "D/exit now\n" } },
		{ e + "/nick mallory\r\n", { e.substr(1), "E/nick mallory\n" } },
		{ d + "//exit\n", { d.substr(1), "D//exit\n" } },
		{ x + "\n", { x } },
		{ x + "\r\n", { x } },
		{ "crlf\r\n", { "crlf\n" } },
		{ "\r\n", { "\n" } },
		{ std::string("a\0b\n", 4), { "a\n" } },
		{ std::string(300, 'y') + std::string("\0z\n", 3),
		  { std::string(FRAME_SIZE, 'y'), std::string(44, 'y') + "\n" } },
		/* A NUL in a piece that is not the last: the rest of the
		 * line, the pieces after it too, is dropped as it says. */
		{ std::string("a\0", 2) + std::string(300, 'b') + "\n", { "a\n" } },
		{ std::string(300, 'y') + std::string(1, '\0') +
			  std::string(300, 'z') + "\n",
		  { std::string(FRAME_SIZE, 'y'), std::string(44, 'y') + "\n" } },
		{ "after\n", { "after\n" } },
	};
	std::string prompts = "Username: \nbob: ";
	int nuls = 0;

	type("bob\r\n");
	ASSERT_EQ(next_frame(), frame("bob\n"));
	for (const auto &c : cases) {
		type(c.line);
		for (const std::string &f : c.frames) {
			answer(f);
			prompts += "bob: ";
		}
		ASSERT_TRUE(expect_output(&cl, prompts, WAIT)) << cl.seen;
		nuls += c.line.find('\0') != std::string::npos;
	}
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, prompts + "Could not read.\n");
	std::string warning =
		"A line held a NUL byte: the rest of it was not sent.\n";
	std::string warnings;
	for (int i = 0; i < nuls; i++)
		warnings += warning;
	EXPECT_EQ(take_errors(), warnings);
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

/* A message that is not acknowledged is a failure, told on standard
 * error in line mode. */
TEST_F(LineClientTest, NoAckIsAFailure)
{
	type("bob\nhi\n");
	ASSERT_EQ(next_frame(), frame("bob\n"));
	ASSERT_EQ(next_frame(), frame("hi\n"));
	close(conn);
	conn = -1;
	EXPECT_TRUE(exited_with(finish(), 1));
	EXPECT_EQ(cl.seen, "Username: \nbob: ");
	EXPECT_EQ(take_errors(), "No ack from server.\n");
}

/* Lines that arrive in pieces are gathered: nothing goes out before a
 * line's end, and the bytes after it wait for the next line. The last
 * bytes before the end of input are a last line, sent with the line end
 * that a typed line has. */
TEST_F(LineClientTest, LinesInPieces)
{
	type("bo");
	EXPECT_EQ(recv_n(conn, FRAME_SIZE, 200), "");
	type("b\nhel");
	EXPECT_EQ(next_frame(), frame("bob\n"));
	ASSERT_TRUE(expect_output(&cl, "Username: \nbob: ", WAIT)) << cl.seen;
	EXPECT_EQ(recv_n(conn, FRAME_SIZE, 200), "");
	type("lo\nwor");
	answer("hello\n");
	type("ld");
	end_input();
	answer("world\n");
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \nbob: bob: bob: Could not read.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

/* In line mode a failure goes to standard error: a script that drops
 * the prompts still sees why the client ended. */
TEST_F(LineClientTest, EndOfInputAtUsername)
{
	end_input();
	EXPECT_TRUE(exited_with(finish(), 1));
	EXPECT_EQ(cl.seen, "Username: ");
	EXPECT_EQ(take_errors(), "No username.\n");
	EXPECT_EQ(recv_to_eof(conn, WAIT), "");
}

struct LongName : LineClientTest, ::testing::WithParamInterface<int> {
};

/* A name is one line: a name line longer than a frame logs in with its
 * first frame, and the rest of it, however long, is dropped rather than
 * sent as a message. */
TEST_P(LongName, RestOfTheLineIsDropped)
{
	const std::string prompt = std::string(FRAME_SIZE - 1, 'n') + ": ";

	type(std::string((size_t)GetParam(), 'n') + "\nhi\n");
	EXPECT_EQ(next_frame(), std::string(FRAME_SIZE, 'n'));
	answer("hi\n");
	end_input();
	EXPECT_TRUE(exited_with(finish(), 0));
	EXPECT_EQ(cl.seen, "Username: \n" + prompt + prompt + "Could not read.\n");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongName,
			 ::testing::Values(FRAME_SIZE, FRAME_SIZE + 1, 300, 1000));

/* How the peer goes while the client waits for its user. */
struct gone_case {
	const char *what;
	bool by_line;
	bool reset;		/* else an orderly close */
	bool logged_in;		/* else at the "Username: " prompt */
};

struct ServerGone : ClientTest, ::testing::WithParamInterface<gone_case> {
	ServerGone()
	{
		if (GetParam().by_line)
			options = { "-l" };
	}
};

/* The peer closes the connection, or resets it, while the client waits
 * for a name or a line: the client says so at once, without a line typed,
 * and ends with status 1 (its message on standard error in line mode). */
TEST_P(ServerGone, WhileTheUserTypes)
{
	const gone_case &c = GetParam();
	std::string prompts = "Username: ";

	if (c.logged_in) {
		log_in("alice");
		type("hi\n");
		EXPECT_EQ(next_frame(), frame("hi\n"));
		ASSERT_TRUE(send_all(conn, "ACK"));
		prompts += "\nalice: alice: ";
		ASSERT_TRUE(expect_output(&cl, prompts, WAIT)) << cl.seen;
	}
	if (c.reset)
		close_with_reset(conn);
	else
		close(conn);
	conn = -1;
	int status = finish();
	EXPECT_TRUE(exited_with(status, 1))
		<< (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
	const std::string told = "Server closed the connection.\n";
	EXPECT_EQ(cl.seen, c.by_line ? prompts : prompts + told);
	EXPECT_EQ(take_errors(), c.by_line ? told : "");
}

INSTANTIATE_TEST_SUITE_P(
	Cases, ServerGone,
	::testing::Values(gone_case{ "close at a line", false, false, true },
			  gone_case{ "reset at a line", false, true, true },
			  gone_case{ "close at the name", false, false, false },
			  gone_case{ "by line, reset at a line", true, true, true },
			  gone_case{ "by line, close at the name", true, false,
				     false }),
	[](const ::testing::TestParamInfo<gone_case> &info) {
		std::string name;
		for (const char *p = info.param.what; *p; p++)
			if (isalnum((unsigned char)*p))
				name += *p;
		return name;
	});

/* Runs the client with args and no input until it ends; its output is
 * left in cl->seen, and what it wrote to standard error in *err, which
 * must be empty when err is NULL. */
int run_without_input(client_run *cl, const std::vector<std::string> &args,
		      std::string *err = NULL)
{
	if (!start_client(cl, args))
		return -1;
	close(cl->in);
	int status = wait_exit(cl->pid, WAIT);
	drain_output(cl, WAIT);
	close(cl->out);
	if (err)
		*err = read_file(cl->err);
	else
		EXPECT_EQ(read_file(cl->err), "");
	unlink(cl->err.c_str());
	return status;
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
		{ { "-l" }, "Invalid Input: ./client [host] [port]\n" },
		{ { "-l", "127.0.0.1" },
		  "Invalid Input: ./client [host] [port]\n" },
		{ { "-x", "127.0.0.1", port },
		  "Invalid Input: ./client [host] [port]\n" },
		{ { "--no-such", "127.0.0.1", port },
		  "Invalid Input: ./client [host] [port]\n" },
		{ { "-l", "127.0.0.1", "0" },
		  "Invalid Input: ./client [host] [port].\n" },
		{ { "--lines", "127.0.0.1", port }, "Cannot connect to host.\n" },
	};

	/* In line mode, once -l has been read, failures go to standard
	 * error. */
	for (const auto &c : cases) {
		client_run cl = {};
		std::string err;
		bool by_line = !c.args.empty() &&
			       (c.args[0] == "-l" || c.args[0] == "--lines");

		int status = run_without_input(&cl, c.args, &err);

		EXPECT_TRUE(exited_with(status, 1)) << c.out;
		EXPECT_EQ(by_line ? err : cl.seen, c.out);
		EXPECT_EQ(by_line ? cl.seen : err, "");
	}
}

/* --help and --version, alone or before the operands, end at once with
 * status 0 and write to standard output only. */
TEST_F(ClientStart, HelpAndVersion)
{
	const struct {
		std::vector<std::string> args;
		bool help;
	} cases[] = {
		{ { "--help" }, true },
		{ { "-l", "--help", "127.0.0.1", "1" }, true },
		{ { "--version" }, false },
		{ { "--version", "127.0.0.1", "x" }, false },
	};

	for (const auto &c : cases) {
		client_run cl = {};

		int status = run_without_input(&cl, c.args);

		EXPECT_TRUE(exited_with(status, 0)) << c.args[0];
		if (!c.help) {
			EXPECT_EQ(cl.seen, "client " CHATKIT_VERSION "\n");
			continue;
		}
		EXPECT_EQ(cl.seen.rfind("Usage: client [-l] HOST PORT\n", 0), 0u)
			<< cl.seen;
		for (const char *part : { "-l, --lines", "--help", "--version",
					  "HOST", "PORT", "65535",
					  "Exit status:", "\n  0  ", "\n  1  " })
			EXPECT_NE(cl.seen.find(part), std::string::npos) << part;
	}
}

/* 65535 is a port like any other: the client goes on to connect. The
 * port is not bound here, since the server's test of the highest port
 * needs it and may run at the same time: nothing listening there gives
 * "Cannot connect to host.", that server the login prompt, and either
 * shows that the port was taken. (That test drives this client against
 * a server on 65535.) */
TEST_F(ClientStart, HighestPort)
{
	client_run cl = {};

	ASSERT_TRUE(start_client(&cl, { "127.0.0.1", "65535" }));
	close(cl.in);
	int status = wait_exit(cl.pid, WAIT);
	drain_output(&cl, WAIT);
	close(cl.out);
	EXPECT_TRUE(exited_with(status, 1));
	EXPECT_TRUE(cl.seen == "Cannot connect to host.\n" ||
		    cl.seen == "Username: No username.\n")
		<< cl.seen;
	EXPECT_EQ(read_file(cl.err), "");
	unlink(cl.err.c_str());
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

/* A name with two addresses that both reach the server: the client
 * connects once, and the server sees one connection only. */
TEST(ClientHosts, NameWithTwoAddressesConnectsOnce)
{
	const std::string log = "***bob connected.\n***bob disconnected.\n";
	server_run srv;
	client_run cl = {};

	ASSERT_TRUE(start_server(&srv));
	ASSERT_TRUE(start_client_as(&cl, { "two.test", std::to_string(srv.port) },
				    { "LD_PRELOAD=" TWO_ADDRESSES_LIB },
				    "verify_asan_link_order=0"));
	ASSERT_TRUE(expect_output(&cl, "Username: ", WAIT)) << cl.seen;
	ASSERT_EQ(write(cl.in, "bob\n", 4), 4);
	ASSERT_TRUE(expect_output(&cl, "Username: \nbob: ", WAIT)) << cl.seen;
	EXPECT_EQ(wait_file(srv.log, "***bob connected.\n", WAIT),
		  "***bob connected.\n");
	EXPECT_EQ(established_at(srv.port), 1);
	ASSERT_EQ(write(cl.in, "/exit\n", 6), 6);
	EXPECT_TRUE(exited_with(wait_exit(cl.pid, WAIT), 0));
	drain_output(&cl, WAIT);
	EXPECT_EQ(cl.seen, "Username: \nbob: Exiting Client.\n");
	EXPECT_EQ(wait_file(srv.log, log, WAIT), log);
	close(cl.in);
	close(cl.out);
	EXPECT_EQ(read_file(cl.err), "");
	unlink(cl.err.c_str());
	end_all();
	EXPECT_EQ(read_file(srv.err), "");
	remove_server_files(&srv);
}

/* Scripts through a pipe in line mode, against the real server: one log
 * entry a line, a long line in two, and the end of "/exit" or of the
 * input. */
TEST(ClientLines, ScriptsAgainstServer)
{
	const std::string xs(300, 'x');
	const struct {
		std::string script;
		std::string out;
		std::string log;
	} cases[] = {
		{ "bob\nline one\n/me waves\n/nick carol\n" + xs +
			  "\n/exit\nnever sent\n",
		  "Username: \nbob: bob: bob: carol: carol: carol: "
		  "Exiting Client.\n",
		  "***bob connected.\nbob: line one\n***bob waves\n"
		  "bob has changed to: carol\ncarol: " +
			  xs.substr(0, FRAME_SIZE) + "\ncarol: " +
			  xs.substr(FRAME_SIZE) + "\n***carol disconnected.\n" },
		{ "dave\n/nick\n\nlast", "Username: \ndave: : : : Could not read.\n",
		  "***dave connected.\ndave has changed to: \n: \n: last\n"
		  "*** disconnected.\n" },
		/* printf carol | client -l: every byte of the name. */
		{ "carol", "Username: \ncarol: Could not read.\n",
		  "***carol connected.\n***carol disconnected.\n" },
		{ "erin\r\n/nick frank", "Username: \nerin: frank: Could not read.\n",
		  "***erin connected.\nerin has changed to: frank\n"
		  "***frank disconnected.\n" },
	};
	server_run srv;
	std::string log;

	ASSERT_TRUE(start_server(&srv));
	for (const auto &c : cases) {
		client_run cl = {};

		ASSERT_TRUE(start_client(&cl, { "-l", "127.0.0.1",
						std::to_string(srv.port) }));
		/* The whole script at once, as printf into a pipe gives it. */
		ASSERT_EQ(write(cl.in, c.script.data(), c.script.size()),
			  (ssize_t)c.script.size());
		close(cl.in);
		int status = wait_exit(cl.pid, WAIT);
		drain_output(&cl, WAIT);
		close(cl.out);
		EXPECT_TRUE(exited_with(status, 0)) << c.out;
		EXPECT_EQ(cl.seen, c.out);
		EXPECT_EQ(read_file(cl.err), "");
		unlink(cl.err.c_str());
		log += c.log;
		EXPECT_EQ(wait_file(srv.log, log, WAIT), log);
	}
	end_all();
	EXPECT_EQ(read_file(srv.err), "");
	remove_server_files(&srv);
}

/* The real server ends a session while its user types (the idle
 * timeout, the server's stop): the client tells it at once, without a
 * line typed, and ends with status 1. */
TEST(ClientLines, ServerGoesWhileTheUserTypes)
{
	const struct {
		const char *what;
		std::vector<std::string> options;
		bool stop;
		std::string log;
	} cases[] = {
		{ "idle timeout", { "--idle-timeout=1" }, false,
		  "***ann connected.\nann: hi\n***ann disconnected.\n" },
		{ "server stopped", {}, true,
		  "***ann connected.\nann: hi\nExiting Server.\n" },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		server_run srv;
		server_start how;
		client_run cl = {};

		how.before = c.options;
		how.leak_checks = false;
		ASSERT_TRUE(start_server_as(&srv, how));
		ASSERT_TRUE(start_client(&cl, { "127.0.0.1",
						std::to_string(srv.port) }));
		ASSERT_TRUE(expect_output(&cl, "Username: ", WAIT)) << cl.seen;
		ASSERT_EQ(write(cl.in, "ann\n", 4), 4);
		ASSERT_TRUE(expect_output(&cl, "Username: \nann: ", WAIT))
			<< cl.seen;
		ASSERT_EQ(write(cl.in, "hi\n", 3), 3);
		ASSERT_TRUE(expect_output(&cl, "Username: \nann: ann: ", WAIT))
			<< cl.seen;
		if (c.stop)
			kill(srv.pid, SIGTERM);
		int status = wait_exit(cl.pid, WAIT);
		drain_output(&cl, WAIT);
		EXPECT_TRUE(exited_with(status, 1));
		EXPECT_EQ(cl.seen,
			  "Username: \nann: ann: Server closed the connection.\n");
		EXPECT_EQ(wait_file(srv.log, c.log, WAIT), c.log);
		close(cl.in);
		close(cl.out);
		EXPECT_EQ(read_file(cl.err), "");
		unlink(cl.err.c_str());
		end_all();
		EXPECT_EQ(read_file(srv.err), "");
		remove_server_files(&srv);
	}
}

}
