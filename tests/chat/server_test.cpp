#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

const int WAIT = 5000;

/* Bound for the work of hundreds of sessions: a sanitizer build needs
 * several milliseconds for each fork. */
const int LOAD_WAIT = 30000;

/* A server started for each test. Its standard error must stay empty:
 * only a sanitizer writes there, in the listener or in any session. */
struct ServerTest : ::testing::Test {
	server_run srv;
	std::vector<int> socks;

	virtual bool leak_checks()
	{
		return true;
	}

	void SetUp() override
	{
		ASSERT_TRUE(start_server(&srv, "", {}, leak_checks()));
	}

	void TearDown() override
	{
		for (int fd : socks)
			close(fd);
		end_all();
		EXPECT_EQ(read_file(srv.err), "");
		remove_server_files(&srv);
	}

	int join()
	{
		int fd = connect_to(srv.port);

		if (fd >= 0)
			socks.push_back(fd);
		return fd;
	}

	/* The console once every session has ended: nothing more can come. */
	std::string final_log()
	{
		EXPECT_TRUE(wait_no_children(srv.pid, LOAD_WAIT));
		return read_file(srv.log);
	}
};

std::string repeat(char c, size_t n)
{
	return std::string(n, c);
}

TEST_F(ServerTest, ExampleDialogue)
{
	const struct {
		const char *text;
		const char *reply;
	} steps[] = {
		{ "guest\n", "" },
		{ "hello\n", "ACK" },
		{ "/me waves\n", "ACK" },
		{ "/nick visitor\n", "ACK" },
		{ "bye\n", "ACK" },
	};
	int fd = join();

	ASSERT_GE(fd, 0);
	for (const auto &step : steps) {
		ASSERT_TRUE(send_all(fd, frame(step.text)));
		EXPECT_EQ(recv_n(fd, 3, *step.reply ? WAIT : 0), step.reply)
			<< step.text;
	}
	ASSERT_TRUE(send_all(fd, frame("/exit\n")));
	EXPECT_EQ(recv_to_eof(fd, WAIT), "");
	EXPECT_EQ(final_log(), "***guest connected.\n"
			       "guest: hello\n"
			       "***guest waves\n"
			       "guest has changed to: visitor\n"
			       "visitor: bye\n"
			       "***visitor disconnected.\n");
}

/*
 * One connection's bytes, sent in chunks (with a pause between chunks when
 * pause_ms is set, so the transport delivers them apart), then the end of
 * the connection: an orderly end of the peer's sending, unless the session
 * ends it first with "/exit". The replies are all the bytes the peer gets.
 */
struct session_case {
	const char *title;
	std::vector<std::string> chunks;
	int pause_ms;
	std::string replies;
	std::string log;
};

const session_case session_cases[] = {
	{ "LoginWithoutLineEndLosesLastByte",
	  { frame("guest"), frame("hi\n"), frame("/exit\n") }, 0, "ACK",
	  "***gues connected.\ngues: hi\n***gues disconnected.\n" },
	{ "LoginOfLineEndOnlyGivesEmptyName",
	  { frame("\n"), frame("hi\n"), frame("/exit\n") }, 0, "ACK",
	  "*** connected.\n: hi\n*** disconnected.\n" },
	{ "ExitFollowedByMoreStillEnds",
	  { frame("guest\n"), frame("/exitnow\n"), frame("late\n") }, 0, "",
	  "***guest connected.\n***guest disconnected.\n" },
	{ "CommandsAreCaseSensitive",
	  { frame("guest\n"), frame("/EXIT\n"), frame("/m\n"),
	    frame("/help\n"), frame("/exit\n") },
	  0, "ACKACKACK",
	  "***guest connected.\nguest: /EXIT\nguest: /m\nguest: /help\n"
	  "***guest disconnected.\n" },
	{ "NickWithoutNameGivesEmptyName",
	  { frame("guest\n"), frame("/nick\n"), frame("hi\n"),
	    frame("/exit\n") },
	  0, "ACKACK",
	  "***guest connected.\nguest has changed to: \n: hi\n"
	  "*** disconnected.\n" },
	{ "NickSkipsTheByteAfterTheWord",
	  { frame("guest\n"), frame("/nickXvisitor\n"), frame("hi\n"),
	    frame("/exit\n") },
	  0, "ACKACK",
	  "***guest connected.\nguest has changed to: visitor\nvisitor: hi\n"
	  "***visitor disconnected.\n" },
	{ "NickIgnoresBytesAfterTheText",
	  { frame("guest\n"), frame(std::string("/nick\0junk\n", 11)),
	    frame("/exit\n") },
	  0, "ACK",
	  "***guest connected.\nguest has changed to: \n*** disconnected.\n" },
	{ "EmoteAloneGetsLineEnd",
	  { frame("guest\n"), frame("/me\n"), frame("/exit\n") }, 0, "ACK",
	  "***guest connected.\n***guest \n***guest disconnected.\n" },
	{ "EmoteWordNeedsNoSpace",
	  { frame("guest\n"), frame("/meow\n"), frame("/exit\n") }, 0, "ACK",
	  "***guest connected.\n***guest w\n***guest disconnected.\n" },
	{ "FrameWithoutNulIsAll256BytesAndALineEnd",
	  { frame("guest\n"), repeat('A', 256), frame("/exit\n") }, 0, "ACK",
	  "***guest connected.\nguest: " + repeat('A', 256) +
		  "\n***guest disconnected.\n" },
	{ "FrameStartingWithNulIsEmptyLine",
	  { frame("guest\n"), frame(std::string("\0tail\n", 6)),
	    frame("/exit\n") },
	  0, "ACK",
	  "***guest connected.\nguest: \n***guest disconnected.\n" },
	{ "TextCutAtNulGetsLineEnd",
	  { frame("guest\n"), frame(std::string("hi\0there\n", 10)),
	    frame("/me waves\0\n"), frame("/exit\n") },
	  0, "ACKACK",
	  "***guest connected.\nguest: hi\n***guest waves\n"
	  "***guest disconnected.\n" },
	{ "LongestNamesStayInsideTheFrame",
	  { repeat('n', 256), "/nick " + repeat('v', 250),
	    "/me " + repeat('e', 252), frame("/exit\n") },
	  0, "ACKACK",
	  "***" + repeat('n', 255) + " connected.\n" + repeat('n', 255) +
		  " has changed to: " + repeat('v', 249) + "\n***" +
		  repeat('v', 249) + " " + repeat('e', 252) + "\n***" +
		  repeat('v', 249) + " disconnected.\n" },
	{ "BytesAbove7FPassUnchanged",
	  { frame("\xe9l\xe8ve\n"), frame("\xff\xfe\x80 caf\xc3\xa9\n"),
	    frame("/nick \xff\xff\n"), frame("/me \x80\n"), frame("/exit\n") },
	  0, "ACKACKACK",
	  "***\xe9l\xe8ve connected.\n\xe9l\xe8ve: \xff\xfe\x80 caf\xc3\xa9\n"
	  "\xe9l\xe8ve has changed to: \xff\xff\n***\xff\xff \x80\n"
	  "***\xff\xff disconnected.\n" },
	{ "FramesInPiecesAreWholeFrames",
	  { "gu", "est\n" + std::string(250, '\0'), "hel",
	    "lo\n" + std::string(100, '\0'), std::string(150, '\0'),
	    frame("/exit\n") },
	  30, "ACK",
	  "***guest connected.\nguest: hello\n***guest disconnected.\n" },
	{ "HalfFrameThenCloseIsLoggedAndLeaves",
	  { frame("guest\n"), repeat('B', 256), repeat('x', 128) }, 30, "ACK",
	  "***guest connected.\nguest: " + repeat('B', 256) + "\nguest: " +
		  repeat('x', 128) + "\n***guest disconnected.\n" },
	{ "HalfExitFrameLeavesOnce",
	  { frame("guest\n"), "/exit" }, 30, "",
	  "***guest connected.\n***guest disconnected.\n" },
	{ "CloseWithoutExitLeaves",
	  { frame("guest\n"), frame("hi\n") }, 0, "ACK",
	  "***guest connected.\nguest: hi\n***guest disconnected.\n" },
	{ "HalfLoginThenCloseLogsInAndLeaves",
	  { "gu" }, 0, "", "***g connected.\n***g disconnected.\n" },
	{ "CloseBeforeLoginWritesNothing", {}, 0, "", "" },

	/* Nobody can write a line that seems to come from someone else or
	 * from the server, nor drive the terminal that shows the log. */
	{ "LineBreakInMessageNamesSpeakerAgain",
	  { frame("guest\n"), frame("hi\n***admin connected.\nadmin: op me\n"),
	    frame("/exit\n") },
	  0, "ACK",
	  "***guest connected.\nguest: hi\nguest: ***admin connected.\n"
	  "guest: admin: op me\n***guest disconnected.\n" },
	{ "LineBreakInEmoteNamesSpeakerAgain",
	  { frame("guest\n"), frame("/me waves\nadmin: hi\n\n"),
	    frame("/exit\n") },
	  0, "ACK",
	  "***guest connected.\n***guest waves\n***guest admin: hi\n"
	  "***guest \n***guest disconnected.\n" },
	{ "EmptyLinesEachNameTheSpeaker",
	  { frame("guest\n"), frame("\n\n"), frame("/exit\n") }, 0, "ACK",
	  "***guest connected.\nguest: \nguest: \n***guest disconnected.\n" },
	{ "LineBreakInLoginNameIsShown",
	  { frame("ev\nil\n"), frame("/exit\n") }, 0, "",
	  "***ev^Jil connected.\n***ev^Jil disconnected.\n" },
	{ "LineBreakInNewNameIsShown",
	  { frame("guest\n"), frame("/nick x\n***admin\n"), frame("hi\n"),
	    frame("/exit\n") },
	  0, "ACKACK",
	  "***guest connected.\nguest has changed to: x^J***admin\n"
	  "x^J***admin: hi\n***x^J***admin disconnected.\n" },
	{ "EscapesAreShownNotObeyed",
	  { frame("\x1b]0;owned\x07\n"), frame("\x1b[2J\x1b[H\x1b[31mred\n"),
	    frame("/me \x1b[1A\x1b[K\n"), frame("/nick \x1b[8m\n"),
	    frame("/exit\n") },
	  0, "ACKACKACK",
	  "***^[]0;owned^G connected.\n^[]0;owned^G: ^[[2J^[[H^[[31mred\n"
	  "***^[]0;owned^G ^[[1A^[[K\n"
	  "^[]0;owned^G has changed to: ^[[8m\n***^[[8m disconnected.\n" },
	{ "CarriageReturnAndDeleteAreShown",
	  { frame("guest\n"), frame("ok\rroot: x\n"), frame("ab\x7f\x7f\n"),
	    frame("/exit\n") },
	  0, "ACKACK",
	  "***guest connected.\nguest: ok^Mroot: x\nguest: ab^?^?\n"
	  "***guest disconnected.\n" },
	{ "EveryControlByteButTabAndLineEnd",
	  { frame("g\tst\n"),
	    frame("\x01\x02\x03\x04\x05\x06\x07\x08\t\x0b\x0c\x0d\x0e"
		  "\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b"
		  "\x1c\x1d\x1e\x1f\x7f\n"),
	    frame("/exit\n") },
	  0, "ACK",
	  "***g\tst connected.\ng\tst: ^A^B^C^D^E^F^G^H\t^K^L^M^N^O^P^Q^R^S^T"
	  "^U^V^W^X^Y^Z^[^\\^]^^^_^?\n***g\tst disconnected.\n" },
	{ "LongestChangeOfNameIsNeverCut",
	  { repeat('\x7f', 256), "/nick " + repeat('\x01', 250), frame("/me \x7f\n"),
	    frame("/exit\n") },
	  0, "ACKACK",
	  [] {
		  std::string del, soh;
		  for (int i = 0; i < 255; i++)
			  del += "^?";
		  for (int i = 0; i < 249; i++)
			  soh += "^A";
		  return "***" + del + " connected.\n" + del +
			 " has changed to: " + soh + "\n***" + soh + " ^?\n***" +
			 soh + " disconnected.\n";
	  }() },
	{ "LongestEntryIsNeverCut",
	  { repeat('\x1b', 256), repeat('\n', 256), frame("/exit\n") }, 0,
	  "ACK",
	  "***" + [] {
		  std::string name;
		  for (int i = 0; i < 255; i++)
			  name += "^[";
		  std::string log = name + " connected.\n";
		  for (int i = 0; i < 256; i++)
			  log += name + ": \n";
		  return log + "***" + name + " disconnected.\n";
	  }() },
};

void PrintTo(const session_case &c, std::ostream *os)
{
	*os << c.title;
}

struct SessionCase : ServerTest,
		     ::testing::WithParamInterface<session_case> {
};

TEST_P(SessionCase, ConsoleAndReplies)
{
	const session_case &c = GetParam();
	int fd = join();

	ASSERT_GE(fd, 0);
	for (size_t i = 0; i < c.chunks.size(); i++) {
		if (i && c.pause_ms)
			usleep((useconds_t)c.pause_ms * 1000);
		ASSERT_TRUE(send_all(fd, c.chunks[i]));
	}
	shutdown(fd, SHUT_WR);
	EXPECT_EQ(recv_to_eof(fd, WAIT), c.replies);
	EXPECT_EQ(final_log(), c.log);
}

INSTANTIATE_TEST_SUITE_P(
	Table, SessionCase, ::testing::ValuesIn(session_cases),
	[](const ::testing::TestParamInfo<session_case> &info) {
		return std::string(info.param.title);
	});

/* The peer's reset may come before or after the "ACK" is sent: either way
 * the message is logged once, the log says who left, and the listener
 * goes on serving. */
TEST_F(ServerTest, ResetRightAfterFrame)
{
	const std::string head = "***guest connected.\nguest: hello\n"
				 "***guest disconnected.\n";
	const std::string tail = "***other connected.\nother: hi\n"
				 "***other disconnected.\n";
	int fd = join();

	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_all(fd, frame("guest\n") + frame("hello\n")));
	close_with_reset(fd);
	socks.clear();
	long long end = now_ms() + WAIT;
	while (read_file(srv.log).compare(0, head.size(), head) != 0 &&
	       now_ms() < end)
		usleep(2000);

	int next = join();
	ASSERT_GE(next, 0);
	ASSERT_TRUE(send_all(next, frame("other\n") + frame("hi\n")));
	EXPECT_EQ(recv_n(next, 3, WAIT), "ACK");
	ASSERT_TRUE(send_all(next, frame("/exit\n")));
	EXPECT_EQ(recv_to_eof(next, WAIT), "");
	std::string log = final_log();
	EXPECT_TRUE(log == head + tail ||
		    log == head + "Couldn't send ACK.\n" + tail)
		<< log;
}

TEST_F(ServerTest, TwoConcurrentSessions)
{
	int a = join();
	int b = join();

	ASSERT_GE(a, 0);
	ASSERT_GE(b, 0);
	ASSERT_TRUE(send_all(a, frame("alice\n")));
	ASSERT_EQ(wait_file(srv.log, "***alice connected.\n", WAIT),
		  "***alice connected.\n");
	ASSERT_TRUE(send_all(b, frame("bob\n")));
	const std::string logins = "***alice connected.\n***bob connected.\n";
	ASSERT_EQ(wait_file(srv.log, logins, WAIT), logins);
	ASSERT_TRUE(send_all(a, frame("hi bob\n")));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	ASSERT_TRUE(send_all(b, frame("hi alice\n")));
	EXPECT_EQ(recv_n(b, 3, WAIT), "ACK");
	ASSERT_TRUE(send_all(b, frame("/exit\n")));
	EXPECT_EQ(recv_to_eof(b, WAIT), "");
	ASSERT_TRUE(send_all(a, frame("still here\n")));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	ASSERT_TRUE(send_all(a, frame("/exit\n")));
	EXPECT_EQ(recv_to_eof(a, WAIT), "");
	EXPECT_EQ(final_log(), "***alice connected.\n"
			       "***bob connected.\n"
			       "alice: hi bob\n"
			       "bob: hi alice\n"
			       "***bob disconnected.\n"
			       "alice: still here\n"
			       "***alice disconnected.\n");
}

/* The peer sends its login and two frames and closes without reading,
 * before the session has read any of it (the session is held stopped): the
 * first "ACK" meets a closed socket, whose reset makes the second send
 * fail. That must be a failure the session reports, with the departure
 * line first, not a SIGPIPE that kills it without a word. */
TEST_F(ServerTest, AckToPeerThatHasGone)
{
	int fd = join();
	std::vector<std::pair<pid_t, char>> kids;
	long long end = now_ms() + WAIT;

	ASSERT_GE(fd, 0);
	while ((kids = children_of(srv.pid)).empty() && now_ms() < end)
		usleep(1000);
	ASSERT_EQ(kids.size(), 1u);
	ASSERT_EQ(kill(kids[0].first, SIGSTOP), 0);
	ASSERT_TRUE(send_all(fd, frame("guest\n") + frame("one\n") +
					 frame("two\n")));
	close(fd);
	socks.clear();
	ASSERT_EQ(kill(kids[0].first, SIGCONT), 0);
	EXPECT_EQ(final_log(), "***guest connected.\nguest: one\nguest: two\n"
			       "***guest disconnected.\nCouldn't send ACK.\n");
}

/* Once the listener has ended, nobody listens on the port any more, even
 * while a session goes on: a session that kept its copy of the listening
 * socket would let connections pile up that nobody serves. */
TEST_F(ServerTest, NoListeningAfterListenerEnds)
{
	int fd = join();

	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_frame(fd, "guest\n"));
	ASSERT_EQ(wait_file(srv.log, "***guest connected.\n", WAIT),
		  "***guest connected.\n");
	ASSERT_EQ(kill(srv.pid, SIGKILL), 0);
	wait_exit(srv.pid, WAIT);
	int late = connect_to(srv.port);
	EXPECT_LT(late, 0);
	if (late >= 0)
		close(late);
	ASSERT_TRUE(send_frame(fd, "still here\n"));
	EXPECT_EQ(recv_n(fd, 3, WAIT), "ACK");
	kill(-srv.pid, SIGKILL);
	EXPECT_EQ(wait_file(srv.log,
			    "***guest connected.\nguest: still here\n", WAIT),
		  "***guest connected.\nguest: still here\n");
}

/* Many sessions: the sanitizer's leak check at the end of each would make
 * them crawl; the other checks stay. */
struct LoadTest : ServerTest {
	bool leak_checks() override
	{
		return false;
	}
};

/* Hundreds of connections of every ending, a few dozen open at a time: the
 * listener ends up with the descriptors it started with, no child left
 * (zombie or not), and still serves. */
TEST_F(LoadTest, ManyConnectionsLeaveNoDescriptorOrZombie)
{
	const std::set<std::string> before = open_fds(srv.pid);
	std::vector<int> open_now;

	for (int i = 0; i < 300; i++) {
		int fd = connect_to(srv.port);

		ASSERT_GE(fd, 0) << "connection " << i;
		if (i % 4 == 1)
			send_all(fd, frame("u\n") + frame("/exit\n"));
		else if (i % 4 == 2)
			send_all(fd, frame("u\n") + frame("m\n"));
		else if (i % 4 == 3)
			send_all(fd, frame("u\n"));
		open_now.push_back(fd);
		if (open_now.size() == 40) {
			for (int o : open_now)
				close(o);
			open_now.clear();
		}
	}
	for (int o : open_now)
		close(o);

	/* Connections are accepted in order: once this one is served, every
	 * earlier one has its session, and the end of those is all to wait
	 * for. */
	int fd = join();
	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_all(fd, frame("last\n") + frame("hi\n")));
	EXPECT_EQ(recv_n(fd, 3, LOAD_WAIT), "ACK");
	ASSERT_TRUE(send_all(fd, frame("/exit\n")));
	EXPECT_EQ(recv_to_eof(fd, LOAD_WAIT), "");
	EXPECT_TRUE(wait_no_children(srv.pid, LOAD_WAIT));
	for (const auto &kid : children_of(srv.pid))
		ADD_FAILURE() << "child " << kid.first << " state " << kid.second;
	EXPECT_EQ(open_fds(srv.pid), before);
}

/*
 * While the listener is held stopped, the kernel completes the handshakes
 * of as many connections as the listen backlog allows; the others wait
 * for a SYN retransmission a second later, or are lost. Every one of the
 * burst must be connected at once and then served.
 */
TEST_F(LoadTest, BurstOfSimultaneousConnectionsAllServed)
{
	const int n = 60;
	std::vector<int> fds;

	ASSERT_EQ(kill(srv.pid, SIGSTOP), 0);
	for (int i = 0; i < n; i++) {
		int fd = join();

		ASSERT_GE(fd, 0) << "connection " << i;
		fds.push_back(fd);
	}
	for (int i = 0; i < n; i++) {
		std::string id = std::to_string(i);

		ASSERT_TRUE(send_all(fds[i], frame("u" + id + "\n") +
						     frame("m" + id + "\n")));
	}
	ASSERT_EQ(kill(srv.pid, SIGCONT), 0);
	for (int i = 0; i < n; i++)
		EXPECT_EQ(recv_n(fds[i], 3, LOAD_WAIT), "ACK") << "connection " << i;
	for (int i = 0; i < n; i++)
		ASSERT_TRUE(send_all(fds[i], frame("/exit\n")));
	std::string log = final_log();
	for (int i = 0; i < n; i++) {
		std::string id = std::to_string(i);

		for (std::string line : { "***u" + id + " connected.\n",
					  "u" + id + ": m" + id + "\n",
					  "***u" + id + " disconnected.\n" }) {
			size_t at = log.find(line);

			EXPECT_TRUE(at != std::string::npos &&
				    (at == 0 || log[at - 1] == '\n') &&
				    log.find(line, at + 1) == std::string::npos)
				<< line;
		}
	}
	EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3 * n);
}

/* The server's start and its end by an interrupt. */
struct StartTest : ::testing::Test {
	server_run srv = { -1, 0, temp_file(), temp_file() };

	void TearDown() override
	{
		end_all();
		EXPECT_EQ(read_file(srv.err), "");
		remove_server_files(&srv);
	}

	/* Runs the server with args until it ends by itself; its wait status
	 * and console. */
	int run(const std::vector<std::string> &args, std::string *out)
	{
		int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
		int fd = open(srv.log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
		int err = open(srv.err.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
		pid_t pid = spawn(SERVER_BIN, args, in, fd, err);

		close(in);
		close(fd);
		close(err);
		int status = wait_exit(pid, WAIT);
		*out = read_file(srv.log);
		return status;
	}

	bool start(const std::string &prefix = "",
		   const std::vector<std::string> &extra = {})
	{
		remove_server_files(&srv);
		return start_server(&srv, prefix, extra);
	}
};

TEST_F(StartTest, UsageErrors)
{
	const std::vector<std::string> cases[] = {
		{}, { "0" }, { "65536" }, { "-80" }, { "abc" }, { "" },
		/* digits that wrap to a valid port in 32 bits */
		{ "4295008537" }, { "4294967376" }, { "4294967297x" },
		{ "99999999999999999999999" }, { "065536" },
		/* the login timeout's option */
		{ "-t" }, { "-t", "5" }, { "-t", "", "80" }, { "-t", "x", "80" },
		{ "-t", "-1", "80" }, { "-t", "1x", "80" }, { "-t", "+1", "80" },
		{ "-t", "99999999999", "80" }, { "-t", "5", "0" },
		{ "-t", "5", "4295008537" },
	};

	for (const auto &args : cases) {
		std::string out;
		int status = run(args, &out);

		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
			<< (args.empty() ? "(none)" : args[0]);
		EXPECT_EQ(out, "Invalid Input: ./server [port]\n");
	}
}

TEST_F(StartTest, PortInUse)
{
	int port = 0;
	int taken = listen_any(&port);
	std::string out;

	ASSERT_GE(taken, 0);
	int status = run({ std::to_string(port) }, &out);
	close(taken);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(out, "Cannot bind socket.\n");
}

/* Bytes before the port's digits are skipped, and a second argument is
 * ignored. */
TEST_F(StartTest, LenientPortAndExtraArgument)
{
	ASSERT_TRUE(start("x", { "ignored" }));
	int fd = connect_to(srv.port);
	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_all(fd, frame("guest\n") + frame("/exit\n")));
	EXPECT_EQ(recv_to_eof(fd, WAIT), "");
	close(fd);
	EXPECT_EQ(wait_file(srv.log, "***guest connected.\n***guest disconnected.\n",
			    WAIT),
		  "***guest connected.\n***guest disconnected.\n");
}

TEST_F(StartTest, InterruptBeforeAnyClient)
{
	ASSERT_TRUE(start());
	kill(srv.pid, SIGINT);
	int status = wait_exit(srv.pid, WAIT);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(read_file(srv.log), "Exiting Server.\n");
}

/* An interrupt typed at the server's terminal reaches its whole process
 * group: the listener says goodbye once, the sessions end silently and
 * drop their connections. */
TEST_F(StartTest, InterruptReachesSessions)
{
	const std::string logins = "***a connected.\n***b connected.\n";
	ASSERT_TRUE(start());
	int a = connect_to(srv.port);
	int b = connect_to(srv.port);
	ASSERT_GE(a, 0);
	ASSERT_GE(b, 0);
	ASSERT_TRUE(send_all(a, frame("a\n")));
	ASSERT_EQ(wait_file(srv.log, "***a connected.\n", WAIT),
		  "***a connected.\n");
	ASSERT_TRUE(send_all(b, frame("b\n")));
	ASSERT_EQ(wait_file(srv.log, logins, WAIT), logins);
	kill(-srv.pid, SIGINT);
	int status = wait_exit(srv.pid, WAIT);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(recv_to_eof(a, WAIT), "");
	EXPECT_EQ(recv_to_eof(b, WAIT), "");
	EXPECT_EQ(read_file(srv.log), logins + "Exiting Server.\n");
	close(a);
	close(b);
}


/* A connection that the listener could not fork for is closed at once, and
 * the listener goes on: once processes can be made again, it serves. */
TEST_F(StartTest, FailedForkKeepsListening)
{
	server_start how;

	how.env = { "LD_PRELOAD=" FAIL_FORK_LIB, "FAIL_FORKS=3" };
	how.asan_extra = "verify_asan_link_order=0";
	remove_server_files(&srv);
	ASSERT_TRUE(start_server_as(&srv, how));
	for (int i = 0; i < 3; i++) {
		int fd = connect_to(srv.port);
		bool ended = false;

		ASSERT_GE(fd, 0) << "connection " << i;
		send_frame(fd, "lost\n");
		EXPECT_EQ(recv_to_eof(fd, WAIT, &ended), "");
		EXPECT_TRUE(ended) << "connection " << i;
		close(fd);
	}
	const std::string failed = "Error forking.\nError forking.\n"
				   "Error forking.\n";
	EXPECT_EQ(wait_file(srv.log, failed, WAIT), failed);
	int fd = connect_to(srv.port);
	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_frame(fd, "guest\n") && send_frame(fd, "hi\n"));
	EXPECT_EQ(recv_n(fd, 3, WAIT), "ACK");
	ASSERT_TRUE(send_frame(fd, "/exit\n"));
	EXPECT_EQ(recv_to_eof(fd, WAIT), "");
	close(fd);
	const std::string all = failed + "***guest connected.\nguest: hi\n"
				"***guest disconnected.\n";
	EXPECT_EQ(wait_file(srv.log, all, WAIT), all);
	EXPECT_EQ(waitpid(srv.pid, NULL, WNOHANG), 0);
}

/* A connection that sends nothing, or part of its login and then stalls,
 * is closed when the login timeout runs out, and nothing is logged; a user
 * who has logged in may stay quiet longer than that. */
TEST_F(StartTest, LoginTimeout)
{
	server_start how;

	how.before = { "-t", "1" };
	remove_server_files(&srv);
	ASSERT_TRUE(start_server_as(&srv, how));
	int silent = connect_to(srv.port);
	int partial = connect_to(srv.port);
	int user = connect_to(srv.port);
	ASSERT_GE(silent, 0);
	ASSERT_GE(partial, 0);
	ASSERT_GE(user, 0);
	ASSERT_TRUE(send_all(partial, "gue"));
	ASSERT_TRUE(send_frame(user, "guest\n"));
	for (int fd : { silent, partial }) {
		bool ended = false;

		EXPECT_EQ(recv_to_eof(fd, WAIT, &ended), "");
		EXPECT_TRUE(ended);
		close(fd);
	}
	usleep(500 * 1000);
	ASSERT_TRUE(send_frame(user, "hi\n"));
	EXPECT_EQ(recv_n(user, 3, WAIT), "ACK");
	ASSERT_TRUE(send_frame(user, "/exit\n"));
	EXPECT_EQ(recv_to_eof(user, WAIT), "");
	close(user);
	const std::string log = "***guest connected.\nguest: hi\n"
				"***guest disconnected.\n";
	EXPECT_EQ(wait_file(srv.log, log, WAIT), log);
	EXPECT_TRUE(wait_no_children(srv.pid, WAIT));
}

/* "-t 0" waits for the login as long as the peer takes. */
TEST_F(StartTest, LoginTimeoutOff)
{
	server_start how;
	bool ended = true;

	how.before = { "-t", "0" };
	remove_server_files(&srv);
	ASSERT_TRUE(start_server_as(&srv, how));
	int fd = connect_to(srv.port);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(recv_to_eof(fd, 1500, &ended), "");
	EXPECT_FALSE(ended);
	ASSERT_TRUE(send_frame(fd, "late\n") && send_frame(fd, "/exit\n"));
	EXPECT_EQ(recv_to_eof(fd, WAIT), "");
	close(fd);
	const std::string log = "***late connected.\n***late disconnected.\n";
	EXPECT_EQ(wait_file(srv.log, log, WAIT), log);
}

/* A log that cannot be written: no message is acknowledged, the session
 * ends and drops its connection, and the listener goes on. */
TEST_F(StartTest, LogOnFullDevice)
{
	server_start how;

	how.console = "/dev/full";
	remove_server_files(&srv);
	ASSERT_TRUE(start_server_as(&srv, how));
	for (int i = 0; i < 2; i++) {
		int fd = connect_to(srv.port);
		bool ended = false;

		ASSERT_GE(fd, 0);
		ASSERT_TRUE(send_frame(fd, "guest\n") && send_frame(fd, "hi\n"));
		EXPECT_EQ(recv_to_eof(fd, WAIT, &ended), "") << "session " << i;
		EXPECT_TRUE(ended);
		close(fd);
	}
	EXPECT_TRUE(wait_no_children(srv.pid, WAIT));
	EXPECT_EQ(waitpid(srv.pid, NULL, WNOHANG), 0);
}

/* The connections of a session that has just ended linger on the port,
 * and must not keep the server from starting again on it; a server that
 * still listens there must. */
TEST_F(StartTest, RestartRightAfterSession)
{
	const std::string log = "***guest connected.\n***guest disconnected.\n";
	server_start how;

	ASSERT_TRUE(start());
	int fd = connect_to(srv.port);
	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_frame(fd, "guest\n") && send_frame(fd, "/exit\n"));
	EXPECT_EQ(recv_to_eof(fd, WAIT), "");
	close(fd);
	ASSERT_EQ(wait_file(srv.log, log, WAIT), log);
	kill(srv.pid, SIGINT);
	EXPECT_NE(wait_exit(srv.pid, WAIT), -1);
	how.port = srv.port;
	remove_server_files(&srv);
	ASSERT_TRUE(start_server_as(&srv, how));
	fd = connect_to(srv.port);
	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_frame(fd, "guest\n") && send_frame(fd, "/exit\n"));
	EXPECT_EQ(recv_to_eof(fd, WAIT), "");
	close(fd);
	EXPECT_EQ(wait_file(srv.log, log, WAIT), log);

	/* (run() takes over the log file.) */
	std::string out;
	int status = run({ std::to_string(srv.port) }, &out);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(out, "Cannot bind socket.\n");
}

/* An interrupt typed while clients keep connecting reaches the listener
 * and sessions that are being forked: "Exiting Server." is written once,
 * by the listener alone. The moment of the interrupt falls differently in
 * each round. */
TEST_F(StartTest, InterruptWhileConnectionsOpen)
{
	for (int round = 0; round < 5; round++) {
		std::vector<int> fds;

		remove_server_files(&srv);
		ASSERT_TRUE(start_server(&srv, "", {}, false));
		for (int i = 0; i < 120; i++) {
			if (i == 30 + 5 * round)
				kill(-srv.pid, SIGINT);
			int fd = connect_to(srv.port, 1000);

			if (fd < 0)
				break;
			fds.push_back(fd);
		}
		int status = wait_exit(srv.pid, WAIT);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
			<< "round " << round;
		for (int fd : fds)
			close(fd);
		EXPECT_EQ(read_file(srv.log), "Exiting Server.\n")
			<< "round " << round;
	}
}

}
