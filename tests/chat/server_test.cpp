#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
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

/* The status of a server stopped by sig: a supervisor's SIGTERM is an
 * orderly stop, an interrupt or a hang-up is not. */
int stop_status(int sig)
{
	return sig == SIGTERM ? 0 : 1;
}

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
	{ "ExitMatchesAllFiveBytes",
	  { frame("guest\n"), frame("/exiX\n"), frame("/exi\n"),
	    frame("/exit\n") },
	  0, "ACKACK",
	  "***guest connected.\nguest: /exiX\nguest: /exi\n"
	  "***guest disconnected.\n" },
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
	/* The last frame's missing byte must not show the byte of the frame
	 * before at its place. */
	{ "LastFrameOf255BytesAfterWholeFrame",
	  { frame("guest\n"), repeat('A', 256), repeat('b', 255) }, 30, "ACK",
	  "***guest connected.\nguest: " + repeat('A', 256) + "\nguest: " +
		  repeat('b', 255) + "\n***guest disconnected.\n" },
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

/* Once the listener has ended, however it ended (here a SIGKILL, which
 * it cannot handle), nobody listens on the port any more and no session
 * goes on serving: each ends silently, as on an interrupt, and drops its
 * connection. */
TEST_F(ServerTest, NoListeningAfterListenerEnds)
{
	int fd = join();
	bool ended = false;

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
	EXPECT_EQ(recv_to_eof(fd, WAIT, &ended), "");
	EXPECT_TRUE(ended);
	EXPECT_TRUE(wait_group_gone(srv.pid, WAIT));
	send_frame(fd, "still here\n");
	EXPECT_EQ(read_file(srv.log), "***guest connected.\n");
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

	/* What the server said on its standard error so far; the file is
	 * emptied, so that TearDown sees only what came later. */
	std::string said()
	{
		std::string err = read_file(srv.err);

		truncate(srv.err.c_str(), 0);
		return err;
	}
};

/* A command line that cannot be served: the log's usage line, status 1,
 * and on standard error what was wrong, naming the argument. */
struct usage_case {
	std::vector<std::string> args;
	const char *why;	/* after "server: " */
};

void expect_usage_errors(StartTest *t, const usage_case *cases, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		const usage_case &c = cases[i];
		std::string title = c.args.empty() ? "(none)" : c.args[0];
		std::string out;
		int status = t->run(c.args, &out);

		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
			<< title;
		EXPECT_EQ(out, "Invalid Input: ./server [port]\n") << title;
		EXPECT_EQ(t->said(), "server: " + std::string(c.why) + "\n")
			<< title;
	}
}

#define BAD_PORT(p) "invalid port '" p "' (1 to 65535, digits only)"

TEST_F(StartTest, UsageErrors)
{
	const char none[] = "no port given, and no socket handed over";
	const usage_case cases[] = {
		{ {}, none }, { { "0" }, BAD_PORT("0") },
		{ { "65536" }, BAD_PORT("65536") },
		{ { "-80" }, "unknown option '-8'" },
		{ { "abc" }, BAD_PORT("abc") }, { { "" }, BAD_PORT("") },
		/* digits that wrap to a valid port in 32 bits */
		{ { "4295008537" }, BAD_PORT("4295008537") },
		{ { "4294967376" }, BAD_PORT("4294967376") },
		{ { "4294967297x" }, BAD_PORT("4294967297x") },
		{ { "99999999999999999999999" },
		  BAD_PORT("99999999999999999999999") },
		{ { "065536" }, BAD_PORT("065536") },
		/* a port is all digits: no number is read out of the rest */
		{ { "61O23" }, BAD_PORT("61O23") },
		{ { "x8080" }, BAD_PORT("x8080") },
		{ { "6142 3" }, BAD_PORT("6142 3") },
		{ { " 80" }, BAD_PORT(" 80") }, { { "80x" }, BAD_PORT("80x") },
		{ { "+80" }, BAD_PORT("+80") },
		/* the login timeout's option */
		{ { "-t" }, "option '-t' needs a value" }, { { "-t", "5" }, none },
		{ { "-t", "", "80" }, "invalid value '' for --login-timeout" },
		{ { "-t", "x", "80" }, "invalid value 'x' for --login-timeout" },
		{ { "-t", "-1", "80" }, "invalid value '-1' for --login-timeout" },
		{ { "-t", "1x", "80" }, "invalid value '1x' for --login-timeout" },
		{ { "-t", "+1", "80" }, "invalid value '+1' for --login-timeout" },
		{ { "-t", "99999999999", "80" },
		  "invalid value '99999999999' for --login-timeout" },
		{ { "-t", "5", "0" }, BAD_PORT("0") },
		{ { "-t", "5", "4295008537" }, BAD_PORT("4295008537") },
		/* --listen takes one address, nothing else */
		{ { "--listen=1.2.3", "80" },
		  "invalid address '1.2.3' for --listen (one IPv4 or IPv6 "
		  "address)" },
		{ { "--listen=127.0.0.1:80", "80" },
		  "invalid address '127.0.0.1:80' for --listen (one IPv4 or "
		  "IPv6 address)" },
		{ { "--listen=[127.0.0.1]", "80" },
		  "invalid address '[127.0.0.1]' for --listen (one IPv4 or "
		  "IPv6 address)" },
		{ { "--listen=localhost", "80" },
		  "invalid address 'localhost' for --listen (one IPv4 or IPv6 "
		  "address)" },
		{ { "--listen=", "80" },
		  "invalid address '' for --listen (one IPv4 or IPv6 address)" },
		{ { "--max-sessions=5k", "80" },
		  "invalid value '5k' for --max-sessions" },
		{ { "--proxy-from=10.0.0.0/33", "80" },
		  "invalid network '10.0.0.0/33' for --proxy-from" },
		{ { "--metrics=x", "80" },
		  "invalid value 'x' for --metrics ([ADDRESS:]PORT)" },
		{ { "--metrics=0", "80" },
		  "invalid value '0' for --metrics ([ADDRESS:]PORT)" },
		{ { "--metrics=::1:9100", "80" },
		  "invalid value '::1:9100' for --metrics ([ADDRESS:]PORT)" },
		{ { "--metrics=127.0.0.1:", "80" },
		  "invalid value '127.0.0.1:' for --metrics ([ADDRESS:]PORT)" },
		{ { "--metrics=host:9100", "80" },
		  "invalid value 'host:9100' for --metrics ([ADDRESS:]PORT)" },
		{ { "--log=", "80" }, "--log needs a file's path" },
	};

	expect_usage_errors(this, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(StartTest, PortInUse)
{
	int port = 0;
	int taken = listen_any(&port);
	std::string out;

	ASSERT_GE(taken, 0);
	int status = run({ std::to_string(port) }, &out);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(out, "Cannot bind socket.\n");
	EXPECT_EQ(said(), "server: cannot bind to port " + std::to_string(port) +
				  ": Address already in use\n");
	status = run({ "--listen=127.0.0.1", std::to_string(port) }, &out);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(out, "Cannot bind socket.\n");
	EXPECT_EQ(said(), "server: cannot bind to 127.0.0.1 port " +
				  std::to_string(port) +
				  ": Address already in use\n");
	/* The metrics' port, and a log that cannot be opened. */
	int free = free_port();
	status = run({ "--metrics=127.0.0.1:" + std::to_string(port),
		       std::to_string(free) },
		     &out);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(out, "Cannot bind socket.\n");
	EXPECT_EQ(said(), "server: cannot bind to the metrics at 127.0.0.1 port " +
				  std::to_string(port) +
				  ": Address already in use\n");
	status = run({ "--log=/nonexistent/chat.log", std::to_string(free) },
		     &out);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(out, "Cannot open log.\n");
	EXPECT_EQ(said(), "server: cannot open the log /nonexistent/chat.log: "
			  "No such file or directory\n");
	close(taken);
}

/* A port below 1024 as a user without the right to bind it (the system
 * says who may: net.ipv4.ip_unprivileged_port_start); as root, the server
 * is run as nobody. */
TEST_F(StartTest, PrivilegedPortAsAUser)
{
	std::string start = read_file("/proc/sys/net/ipv4/ip_unprivileged_port_start");

	if (atoi(start.c_str()) <= 80)
		GTEST_SKIP() << "any user may bind port 80 here";
	std::vector<std::string> args = { "80" };
	std::string path = SERVER_BIN;
	if (geteuid() == 0) {
		if (access("/usr/bin/setpriv", X_OK) != 0)
			GTEST_SKIP() << "run as root, and no setpriv to be nobody";
		path = "/usr/bin/setpriv";
		args = { "--reuid=65534", "--regid=65534", "--clear-groups",
			 SERVER_BIN, "80" };
	}
	int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int fd = open(srv.log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
	int err = open(srv.err.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
	pid_t pid = spawn(path, args, in, fd, err);
	close(in);
	close(fd);
	close(err);
	int status = wait_exit(pid, WAIT);
	std::string out = read_file(srv.log);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(out, "Cannot bind socket.\n");
	EXPECT_EQ(said(), "server: cannot bind to port 80: Permission denied\n");
}

/* --listen binds the one address named: a user reaches the server
 * there, and nowhere else; the JSON log's first entry names it. */
TEST_F(StartTest, ListensOnOneAddress)
{
	const struct {
		const char *option;
		const char *at;		/* where it serves */
		const char *not_at;	/* where nothing listens */
		const char *shown;	/* in the first entry */
		bool ipv6;
	} cases[] = {
		{ "--listen=127.0.0.2", "127.0.0.2", "127.0.0.1", "127.0.0.2",
		  false },
		{ "--listen=::1", "::1", "127.0.0.1", "::1", true },
		{ "--listen=[::1]", "::1", "127.0.0.1", "::1", true },
	};

	for (const auto &c : cases) {
		if (c.ipv6 && !have_ipv6_loopback()) {
			printf("skipped %s: no IPv6 loopback here\n", c.option);
			continue;
		}
		server_start how;

		how.before = { "-j", c.option };
		remove_server_files(&srv);
		ASSERT_TRUE(start_server_as(&srv, how)) << c.option;
		int fd = connect_address(c.at, srv.port);
		ASSERT_GE(fd, 0) << c.option;
		EXPECT_TRUE(send_frame(fd, "guest\n") && send_frame(fd, "hi\n") &&
			    recv_n(fd, 3, WAIT) == "ACK")
			<< c.option;
		close(fd);
		EXPECT_EQ(connect_address(c.not_at, srv.port, 1000), -1)
			<< c.option;
		std::string first = "\"text\":\"Listening.\",\"address\":\"" +
				    std::string(c.shown) + "\",\"port\":" +
				    std::to_string(srv.port) + ",";
		EXPECT_NE(read_file(srv.log).find(first), std::string::npos)
			<< c.option << ": " << read_file(srv.log);
		end_all();
	}
}

/* A second argument is ignored. */
TEST_F(StartTest, ExtraArgumentIgnored)
{
	ASSERT_TRUE(start("", { "ignored" }));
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
	EXPECT_EQ(said(), "server: cannot bind to port " +
				  std::to_string(srv.port) +
				  ": Address already in use\n");
}

/* A stop that falls while clients keep connecting reaches the listener
 * and sessions that are being forked: "Exiting Server." is written once, by
 * the listener alone, and a session made just as the listener ends must
 * notice that it has none any more. An interrupt is typed (sent to the
 * whole group); SIGTERM is sent to the listener alone. The
 * moment of the stop falls differently in each round. */
TEST_F(StartTest, StopWhileConnectionsOpen)
{
	const struct {
		bool group;
		int sig;
	} stops[] = { { true, SIGINT }, { false, SIGTERM } };

	for (const auto &stop : stops) {
		for (int round = 0; round < 5; round++) {
			std::vector<int> fds;

			remove_server_files(&srv);
			ASSERT_TRUE(start_server(&srv, "", {}, false));
			for (int i = 0; i < 120; i++) {
				if (i == 30 + 5 * round)
					kill(stop.group ? -srv.pid : srv.pid,
					     stop.sig);
				int fd = connect_to(srv.port, 1000);

				if (fd < 0)
					break;
				fds.push_back(fd);
			}
			int status = wait_exit(srv.pid, WAIT);
			EXPECT_TRUE(WIFEXITED(status) &&
				    WEXITSTATUS(status) == stop_status(stop.sig))
				<< strsignal(stop.sig) << ", round " << round;
			EXPECT_TRUE(wait_group_gone(srv.pid, WAIT))
				<< strsignal(stop.sig) << ", round " << round;
			for (int fd : fds)
				close(fd);
			EXPECT_EQ(read_file(srv.log), "Exiting Server.\n")
				<< strsignal(stop.sig) << ", round " << round;
		}
	}
}

/* The usage, the version, and options that must be taken. */
TEST_F(StartTest, HelpAndVersion)
{
	std::string out;
	int status = run({ "--help" }, &out);

	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(out.compare(0, 21, "Usage: server [OPTION"), 0) << out;
	for (const char *want :
	     { "-t, --login-timeout=SECONDS", "-j, --json", "--help",
	       "--listen=ADDRESS", "--log=PATH", "--metrics=[ADDRESS:]PORT",
	       "  HUP ", "  QUIT ", "  USR1 ", "  TERM, INT ",
	       "--version", "PORT", "LISTEN_FDS", "Exit status:", "\n  0 ",
	       "\n  1 " })
		EXPECT_NE(out.find(want), std::string::npos) << want;
	status = run({ "--version" }, &out);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(out, "server " CHATKIT_VERSION "\n");
}

/* Every way of writing an option that is not one is the usage error,
 * the option named as it was written. */
TEST_F(StartTest, UnknownOptionsAreUsageErrors)
{
	const char none[] = "no port given, and no socket handed over";
	const usage_case cases[] = {
		{ { "--bogus", "80" }, "unknown option '--bogus'" },
		{ { "--bogus=1", "80" }, "unknown option '--bogus'" },
		{ { "-x", "80" }, "unknown option '-x'" },
		{ { "-jx", "80" }, "unknown option '-x'" },
		{ { "--login-timeout" }, "option '--login-timeout' needs a value" },
		{ { "--max-sessions" }, "option '--max-sessions' needs a value" },
		{ { "-j", "-t" }, "option '-t' needs a value" },
		{ { "--login-timeout=", "80" },
		  "invalid value '' for --login-timeout" },
		{ { "--json=1", "80" }, "option '--json' takes no value" },
		{ { "--proxy-protocol=1", "80" },
		  "option '--proxy-protocol' takes no value" },
		{ { "-j" }, none }, { { "--help=1" }, "option '--help' takes no value" },
		{ { "-t", "9" }, none },
	};

	expect_usage_errors(this, cases, sizeof(cases) / sizeof(cases[0]));
}

/* Each of these command lines serves, the highest port included (when
 * it is free here). */
TEST_F(StartTest, AcceptedCommandLines)
{
	const std::vector<std::string> befores[] = {
		{ "-t", "9" }, { "-t", "19" }, { "-t9" }, { "--login-timeout=19" },
		{ "-j", "-t", "19" }, { "--json" }, { "--" },
	};

	for (const auto &before : befores) {
		server_start how;

		how.before = before;
		remove_server_files(&srv);
		ASSERT_TRUE(start_server_as(&srv, how)) << before[0];
		int fd = connect_to(srv.port);
		ASSERT_GE(fd, 0);
		ASSERT_TRUE(send_frame(fd, "guest\n") && send_frame(fd, "hi\n"));
		EXPECT_EQ(recv_n(fd, 3, WAIT), "ACK") << before[0];
		close(fd);
		end_all();
	}

	/* The one test that binds the highest port; the real client, in
	 * line mode, reaches it there. */
	server_start top;
	top.port = CHAT_PORT_MAX;
	remove_server_files(&srv);
	if (!start_server_as(&srv, top)) {
		srv = { -1, 0, temp_file(), temp_file() };
		GTEST_SKIP() << "port 65535 is taken on this host";
	}
	client_run cl = {};
	ASSERT_TRUE(start_client(&cl, { "-l", "127.0.0.1", "65535" }));
	ASSERT_EQ(write(cl.in, "top\nhi\n/exit\n", 14), 14);
	close(cl.in);
	int status = wait_exit(cl.pid, WAIT);
	drain_output(&cl, WAIT);
	close(cl.out);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(cl.seen, "Username: \ntop: top: Exiting Client.\n");
	EXPECT_EQ(read_file(cl.err), "");
	unlink(cl.err.c_str());
	const std::string log = "***top connected.\ntop: hi\n"
				"***top disconnected.\n";
	EXPECT_EQ(wait_file(srv.log, log, WAIT), log);
}

/*
 * A stop sent to the listener alone, as a supervisor or "kill PID" sends
 * it, ends the server as an interrupt to its whole group does: the
 * listener writes "Exiting Server." once, the sessions (logged in, idle,
 * half-way through a login, or busy with frames) end without a word and
 * drop their connections, and no process of the server is left.
 */
struct StopTest : StartTest, ::testing::WithParamInterface<int> {
};

TEST_P(StopTest, ListenerAloneEndsEverySession)
{
	const std::string logins = "***alice connected.\nalice: hi\n"
				   "***bob connected.\n";
	const int sig = GetParam();
	std::string burst;

	ASSERT_TRUE(start());
	int alice = connect_to(srv.port);
	int bob = connect_to(srv.port);
	int half = connect_to(srv.port);
	int busy = connect_to(srv.port);
	ASSERT_TRUE(alice >= 0 && bob >= 0 && half >= 0 && busy >= 0);
	ASSERT_TRUE(send_frame(alice, "alice\n") && send_frame(alice, "hi\n"));
	ASSERT_EQ(recv_n(alice, 3, WAIT), "ACK");
	ASSERT_TRUE(send_frame(bob, "bob\n"));
	ASSERT_EQ(wait_file(srv.log, logins, WAIT), logins);
	ASSERT_TRUE(send_all(half, "ca"));
	burst = frame("busy\n");
	for (int i = 0; i < 150; i++)
		burst += frame("m" + std::to_string(i) + "\n");
	ASSERT_TRUE(send_all(busy, burst));
	long long end = now_ms() + WAIT;
	while (children_of(srv.pid).size() < 4 && now_ms() < end)
		usleep(1000);
	ASSERT_EQ(children_of(srv.pid).size(), 4u);

	ASSERT_EQ(kill(srv.pid, sig), 0);
	int status = wait_exit(srv.pid, WAIT);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == stop_status(sig));
	for (int fd : { alice, bob, half, busy }) {
		bool ended = false;

		recv_to_eof(fd, WAIT, &ended);
		EXPECT_TRUE(ended);
		close(fd);
	}
	EXPECT_TRUE(wait_group_gone(srv.pid, WAIT));
	int late = connect_to(srv.port, 1000);
	EXPECT_LT(late, 0);
	if (late >= 0)
		close(late);

	/* The busy session may log messages up to the stop, all of them
	 * before the listener's last line, which ends the log. */
	std::string log = read_file(srv.log);
	EXPECT_EQ(log.compare(0, logins.size(), logins), 0) << log;
	const std::string last = "Exiting Server.\n";
	ASSERT_GE(log.size(), last.size());
	EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
	EXPECT_EQ(log.find("Exiting Server."), log.size() - last.size()) << log;
	EXPECT_EQ(log.find("disconnected"), std::string::npos) << log;
	std::istringstream lines(log.substr(logins.size()));
	std::string line;
	int n = 0;
	while (std::getline(lines, line))
		EXPECT_TRUE(line == "Exiting Server." ||
			    line == "***busy connected." ||
			    line == "busy: m" + std::to_string(n++))
			<< line;
}

INSTANTIATE_TEST_SUITE_P(Signal, StopTest,
			 ::testing::Values(SIGTERM, SIGINT),
			 [](const ::testing::TestParamInfo<int> &info) {
				 return std::string(info.param == SIGTERM ?
								    "SIGTERM" :
								    "SIGINT");
			 });

/* Starts path with args, its standard input on /dev/null, its standard
 * output on log_path and its standard error appended to err_path; once
 * it listens on port, a guest logs in and says "hi". Gives the pid, and
 * in *fd the guest's connection once "ACK" came back (-1 otherwise). */
static pid_t spawn_and_greet(const std::string &path,
			     const std::vector<std::string> &args,
			     const std::string &log_path,
			     const std::string &err_path, int port, int *fd)
{
	int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int log = open(log_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
	int err = open(err_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
	pid_t pid = spawn(path, args, in, log, err);
	long long end = now_ms() + WAIT;

	close(in);
	close(log);
	close(err);
	*fd = -1;
	while (!is_listening(pid, port) && now_ms() < end)
		usleep(2000);
	if (!is_listening(pid, port))
		return pid;
	int conn = connect_to(port);
	if (conn < 0)
		return pid;
	if (send_frame(conn, "guest\n") && send_frame(conn, "hi\n") &&
	    recv_n(conn, 3, WAIT) == "ACK")
		*fd = conn;
	else
		close(conn);
	return pid;
}

/*
 * Descriptors 0 and 2 closed at start are opened on /dev/null, so that no
 * socket takes them; the listening socket and every connection land above
 * 2 and the chat works as ever.
 */
TEST_F(StartTest, ClosedInputOrErrorAreNull)
{
	for (const char *closing : { "<&-", "2>&-", "<&- 2>&-" }) {
		int port = free_port();
		int fd = -1;
		pid_t pid = spawn_and_greet(
			"/bin/sh",
			{ "-c", std::string("exec \"$0\" \"$1\" ") + closing,
			  SERVER_BIN, std::to_string(port) },
			srv.log, srv.err, port, &fd);

		ASSERT_GE(fd, 0) << closing;
		std::vector<pid_t> pids = { pid };
		for (const auto &kid : children_of(pid))
			pids.push_back(kid.first);
		EXPECT_EQ(pids.size(), 2u);
		for (pid_t p : pids) {
			std::set<std::string> fds = open_fds(p);

			for (int std_fd = 0; std_fd <= 2; std_fd++) {
				std::string key = std::to_string(std_fd) + " -> ";
				auto it = fds.lower_bound(key);

				ASSERT_TRUE(it != fds.end() &&
					    it->compare(0, key.size(), key) == 0)
					<< closing << " pid " << p << " fd " << std_fd;
				EXPECT_EQ(it->find("socket:"), std::string::npos)
					<< closing << " " << *it;
				bool was_closed =
					std::string(closing).find(std_fd ? "2>&-" : "<&-") !=
					std::string::npos;
				if (std_fd != 1 && was_closed) {
					EXPECT_EQ(it->substr(key.size()), "/dev/null")
						<< closing << " " << *it;
				}
			}
		}
		ASSERT_TRUE(send_frame(fd, "/exit\n"));
		EXPECT_EQ(recv_to_eof(fd, WAIT), "");
		close(fd);
		const std::string want = "***guest connected.\nguest: hi\n"
					 "***guest disconnected.\n";
		EXPECT_EQ(wait_file(srv.log, want, WAIT), want) << closing;
		kill(pid, SIGTERM);
		wait_exit(pid, WAIT);
	}
}

/* Without descriptor 1 there is no log: the server ends with status 1
 * before it listens, rather than acknowledge lines that nobody keeps. */
TEST_F(StartTest, ClosedOutputDoesNotStart)
{
	int port = free_port();
	int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int log = open(srv.log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
	int err = open(srv.err.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
	pid_t pid = spawn("/bin/sh",
			  { "-c", "exec \"$0\" \"$1\" >&-", SERVER_BIN,
			    std::to_string(port) },
			  in, log, err);

	close(in);
	close(log);
	close(err);
	int status = wait_exit(pid, WAIT);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	int fd = connect_to(port, 1000);
	EXPECT_LT(fd, 0);
	if (fd >= 0)
		close(fd);
}

/* The path of a program found on PATH, or "" when there is none. */
std::string on_path(const std::string &name)
{
	const char *path = getenv("PATH");
	std::istringstream dirs(path ? path : "/usr/bin:/bin");
	std::string dir;

	while (std::getline(dirs, dir, ':'))
		if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
			return dir + "/" + name;
	return "";
}

/*
 * Under socket activation, by the supervisor's own test tool: the server
 * serves the socket it is handed, with or without a port argument (which
 * then binds nothing), and its sessions do not keep that socket.
 */
TEST_F(StartTest, SocketActivation)
{
	std::string tool = on_path("systemd-socket-activate");

	if (tool.empty())
		GTEST_SKIP() << "systemd-socket-activate is not installed";
	for (bool with_port : { false, true }) {
		int port = free_port();
		int other = free_port();
		std::string chatter = temp_file();
		std::vector<std::string> args = { "-l",
						  "127.0.0.1:" + std::to_string(port),
						  SERVER_BIN };
		if (with_port)
			args.push_back(std::to_string(other));
		int fd = -1;
		pid_t pid = spawn_and_greet(tool, args, srv.log, chatter,
					    port, &fd);

		ASSERT_GE(fd, 0);
		auto kids = children_of(pid);
		ASSERT_EQ(kids.size(), 1u);
		EXPECT_FALSE(is_listening(kids[0].first, port));
		EXPECT_FALSE(is_listening(pid, other));
		int second = connect_to(port);
		ASSERT_GE(second, 0);
		ASSERT_TRUE(send_frame(second, "other\n") &&
			    send_frame(second, "/exit\n"));
		EXPECT_EQ(recv_to_eof(second, WAIT), "");
		close(second);
		ASSERT_TRUE(send_frame(fd, "/exit\n"));
		EXPECT_EQ(recv_to_eof(fd, WAIT), "");
		close(fd);
		EXPECT_TRUE(wait_no_children(pid, WAIT));
		kill(pid, SIGTERM);
		int status = wait_exit(pid, WAIT);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
		std::string got = read_file(srv.log);
		EXPECT_TRUE(got == "***guest connected.\nguest: hi\n"
				   "***other connected.\n***other disconnected.\n"
				   "***guest disconnected.\nExiting Server.\n")
			<< got;
		/* The tool's own lines only, no sanitizer's report. */
		std::istringstream said(read_file(chatter));
		std::string line;
		while (std::getline(said, line))
			EXPECT_TRUE(line.compare(0, 13, "Listening on ") == 0 ||
				    line.compare(0, 22, "Communication attempt ") == 0 ||
				    line.compare(0, 7, "Execing") == 0)
				<< line;
		unlink(chatter.c_str());
	}
}

/* The variables are for the process that LISTEN_PID names alone; a handed
 * descriptor that does not listen cannot be served. */
TEST_F(StartTest, SocketActivationRules)
{
	int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int log = open(srv.log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
	int err = open(srv.err.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
	pid_t other = spawn("/bin/sh",
			    { "-c", "LISTEN_PID=1 LISTEN_FDS=1 exec \"$0\" 3</dev/null",
			      SERVER_BIN },
			    in, log, err);
	close(log);
	int status = wait_exit(other, WAIT);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(read_file(srv.log), "Invalid Input: ./server [port]\n");
	EXPECT_EQ(said(), "server: no port given, and no socket handed over\n");

	log = open(srv.log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
	pid_t own = spawn("/bin/sh",
			  { "-c",
			    "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" 3</dev/null",
			    SERVER_BIN },
			  in, log, err);
	close(in);
	close(log);
	close(err);
	status = wait_exit(own, WAIT);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
	EXPECT_EQ(read_file(srv.log), "Cannot listen on socket.\n");
	EXPECT_EQ(said(), "server: the handed descriptor 3 is not a listening "
			  "stream socket\n");
}

/*
 * The log on a pipe that its reader empties slowly, so that writers wait
 * for room: while twenty users talk, one sends the longest entry there is
 * (a name of 255 escapes and a frame of 256 line breaks, some 131 kB).
 * No line of one session may land inside a line of another: every line
 * that comes out is a whole line of one entry, with its speaker's prefix.
 */
TEST_F(StartTest, LongEntryOnSlowPipeNeverMixes)
{
	const int users = 20;
	const int messages = 40;
	int pipe_fds[2];
	int port = free_port();
	std::string shown;
	std::string got;

	for (int i = 0; i < CHAT_NAME_MAX; i++)
		shown += "^[";
	ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
	int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int err = open(srv.err.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
	srv.pid = spawn(SERVER_BIN, { std::to_string(port) }, in, pipe_fds[1], err,
			"detect_leaks=0");
	close(in);
	close(pipe_fds[1]);
	close(err);
	std::thread reader([&] {
		char buf[1024];
		long long end = now_ms() + 60000;
		ssize_t n;

		while (now_ms() < end &&
		       (n = read(pipe_fds[0], buf, sizeof(buf))) > 0) {
			got.append(buf, (size_t)n);
			usleep(1000);
		}
	});
	long long end = now_ms() + WAIT;
	while (!is_listening(srv.pid, port) && now_ms() < end)
		usleep(2000);
	ASSERT_TRUE(is_listening(srv.pid, port));

	std::vector<int> fds;
	for (int k = 0; k < users; k++) {
		std::string burst = frame("u" + std::to_string(k) + "\n");

		fds.push_back(connect_to(port));
		ASSERT_GE(fds.back(), 0);
		for (int i = 0; i < messages; i++)
			burst += frame(std::to_string(i) + repeat('x', 200) + "\n");
		ASSERT_TRUE(send_all(fds.back(), burst));
	}
	int evil = connect_to(port);
	ASSERT_GE(evil, 0);
	ASSERT_TRUE(send_all(evil, repeat('\x1b', 256) + repeat('\n', 256) +
					   frame("/exit\n")));
	for (int fd : fds)
		ASSERT_TRUE(send_frame(fd, "/exit\n"));
	EXPECT_EQ(recv_to_eof(evil, 30000), "ACK");
	std::string acks;
	for (int i = 0; i < messages; i++)
		acks += "ACK";
	for (int fd : fds) {
		EXPECT_EQ(recv_to_eof(fd, 30000), acks);
		close(fd);
	}
	close(evil);
	EXPECT_TRUE(wait_no_children(srv.pid, 30000));
	kill(srv.pid, SIGTERM);
	EXPECT_NE(wait_exit(srv.pid, WAIT), -1);
	reader.join();
	close(pipe_fds[0]);

	std::map<std::string, int> seen;
	std::istringstream lines(got);
	std::string line;
	while (std::getline(lines, line))
		seen[line]++;
	EXPECT_EQ(got.back(), '\n');
	std::map<std::string, int> want;
	for (int k = 0; k < users; k++) {
		std::string u = "u" + std::to_string(k);

		want["***" + u + " connected."]++;
		want["***" + u + " disconnected."]++;
		for (int i = 0; i < messages; i++)
			want[u + ": " + std::to_string(i) + repeat('x', 200)]++;
	}
	want["***" + shown + " connected."]++;
	want[shown + ": "] += 256;
	want["***" + shown + " disconnected."]++;
	want["Exiting Server."]++;
	for (const auto &w : want) {
		EXPECT_EQ(seen[w.first], w.second) << w.first.substr(0, 80);
	}
	for (const auto &s : seen) {
		EXPECT_EQ(want.count(s.first), 1u) << "stray line: "
						   << s.first.substr(0, 80);
	}
}

/* Reads a JSON log back with Python's own parser and prints each entry in
 * a form the test compares: kind, pid, whether the time is right, then the
 * other keys in order, each string as the hex of its bytes. */
const char json_reader[] = R"(
import datetime, json, re, sys
def no_twice(pairs):
    keys = [k for k, v in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError('a key twice')
    return dict(pairs)
now = datetime.datetime.now(datetime.timezone.utc)
for raw in open(sys.argv[1], 'rb'):
    if len(raw) > 4096 or not raw.endswith(b'\n'):
        print('BAD LINE', len(raw))
        continue
    o = json.loads(raw.decode('utf-8'), object_pairs_hook=no_twice)
    t = o.pop('time')
    when = datetime.datetime.strptime(t, '%Y-%m-%dT%H:%M:%S.%fZ')
    when = when.replace(tzinfo=datetime.timezone.utc)
    ok = re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z', t) and \
        abs((now - when).total_seconds()) < 600
    out = [o.pop('kind'), str(o.pop('pid')), 'time' if ok else 'BAD ' + t]
    for k in sorted(o):
        v = o[k]
        if isinstance(v, str):
            v = v.encode('utf-8', 'surrogateescape').hex()
        out.append(k + '=' + str(v))
    print(' '.join(out))
)";

std::string hex(const std::string &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;

	for (unsigned char c : bytes) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

/* The local port of a connection, which the server sees as the peer's. */
int local_port(int fd)
{
	struct sockaddr_in addr = {};
	socklen_t len = sizeof(addr);

	getsockname(fd, (struct sockaddr *)&addr, &len);
	return ntohs(addr.sin_port);
}

/* Runs command with the shell; what it wrote on standard output and
 * *status its wait status. */
std::string shell(const std::string &command, int *status)
{
	std::string out;
	char buf[4096];
	FILE *p = popen(command.c_str(), "r");
	size_t n;

	if (!p) {
		*status = -1;
		return out;
	}
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
		out.append(buf, n);
	*status = pclose(p);
	return out;
}

/*
 * The JSON log, read back by a strict parser: every line one object, every
 * byte of hostile names and texts (quotes, backslashes, line breaks, an
 * entry of its own, control bytes, DEL, a C1 control, bytes that are not
 * UTF-8, encoded surrogates and overlong forms) given back exactly, the
 * kinds of event told apart, the peer's address and port, the session's
 * and the listener's process ids, a time in UTC with milliseconds, and no
 * line longer than a pipe takes whole.
 */
TEST_F(StartTest, JsonLogReadBackByParser)
{
	if (on_path("python3").empty())
		GTEST_SKIP() << "python3 is not installed";
	const std::string forged = "\"}\n{\"time\":\"x\",\"kind\":\"server\","
				   "\"pid\":1,\"text\":\"Exiting Server.\"}";
	const std::string name1 = forged + "\\\x1b\xe9\xc3\xa9\xc2\x9b\xed\xa0\x80"
				  "\xf4\x90\x80\x80\xc0\xaf\x7f\xe2\x82";
	const std::string text1 = "a\"b\\c\n{\"kind\":\"login\"}\n\x01\x1f\t\r\x7f"
				  "\xff\xfe\xf0\x9f\x98\x80 caf\xc3\xa9\n";
	const std::string name2 = "\xe2\x82\xac \xce\xbb";
	const std::string wide = repeat('\xff', 256);
	const std::string ctl = repeat('\x01', CHAT_NAME_MAX);
	const std::string high = repeat('\x80', FRAME_SIZE - CHAT_NICK_ARG - 1);
	server_start how;

	how.before = { "-j" };
	remove_server_files(&srv);
	ASSERT_TRUE(start_server_as(&srv, how));
	int a = connect_to(srv.port);
	ASSERT_GE(a, 0);
	ASSERT_TRUE(send_frame(a, name1 + "\n") && send_frame(a, text1));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	ASSERT_TRUE(send_frame(a, "/me " + forged + "\n"));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	ASSERT_TRUE(send_frame(a, "/nick " + name2 + "\n"));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	ASSERT_TRUE(send_all(a, wide));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	ASSERT_TRUE(send_frame(a, "/exit\n"));
	EXPECT_EQ(recv_to_eof(a, WAIT), "");
	int b = connect_to(srv.port);
	ASSERT_GE(b, 0);
	ASSERT_TRUE(send_all(b, ctl + "\n" + "/nick " + high + "\n"));
	EXPECT_EQ(recv_n(b, 3, WAIT), "ACK");
	std::string peer_a = std::to_string(local_port(a));
	std::string peer_b = std::to_string(local_port(b));
	close(a);
	close(b);
	EXPECT_TRUE(wait_no_children(srv.pid, WAIT));
	kill(srv.pid, SIGTERM);
	EXPECT_NE(wait_exit(srv.pid, WAIT), -1);

	std::string script = temp_file();
	{
		std::ofstream f(script);
		f << json_reader;
	}
	int status = 0;
	std::string got = shell("python3 " + script + " " + srv.log, &status);
	unlink(script.c_str());
	EXPECT_EQ(status, 0);
	std::vector<std::string> lines;
	std::istringstream in(got);
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	ASSERT_EQ(lines.size(), 11u) << got;
	EXPECT_EQ(lines[0], "server " + std::to_string(srv.pid) +
				    " time address=" +
				    hex(have_ipv6_loopback() ? "::" : "0.0.0.0") +
				    " idle_timeout=0 max_per_address=0"
				    " max_sessions=0 max_startups=0 port=" +
				    std::to_string(srv.port) + " text=" +
				    hex("Listening."));
	lines.erase(lines.begin());
	std::string pid_a = lines[0].substr(6, lines[0].find(' ', 6) - 6);
	std::string pid_b = lines[6].substr(6, lines[6].find(' ', 6) - 6);
	EXPECT_NE(pid_a, pid_b);
	std::string where_a = " peer=" + hex("127.0.0.1") + " port=" + peer_a;
	std::string where_b = " peer=" + hex("127.0.0.1") + " port=" + peer_b;
	const std::string want[] = {
		"login " + pid_a + " time name=" + hex(name1) + where_a,
		"message " + pid_a + " time name=" + hex(name1) + where_a +
			" text=" + hex(text1),
		"emote " + pid_a + " time name=" + hex(name1) + where_a +
			" text=" + hex(forged + "\n"),
		"nick " + pid_a + " time name=" + hex(name1) + " new_name=" +
			hex(name2) + where_a,
		"message " + pid_a + " time name=" + hex(name2) + where_a +
			" text=" + hex(wide),
		"exit " + pid_a + " time name=" + hex(name2) + where_a,
		"login " + pid_b + " time name=" + hex(ctl) + where_b,
		"nick " + pid_b + " time name=" + hex(ctl) + " new_name=" +
			hex(high) + where_b,
		"closed " + pid_b + " time name=" + hex(high) + where_b +
			" reason=" + hex("peer"),
		"server " + std::to_string(srv.pid) + " time text=" +
			hex("Exiting Server."),
	};
	for (size_t i = 0; i < lines.size(); i++)
		EXPECT_EQ(lines[i], want[i]) << "entry " << i;

	std::string jq = on_path("jq");
	if (!jq.empty()) {
		shell(jq + " -e -c . < " + srv.log + " > /dev/null", &status);
		EXPECT_EQ(status, 0) << "jq refused the log";
	}
}

}
