// The real `menu` program in a pseudo-terminal: the test is the user at
// the keyboard, reading what the program draws on the master side and
// what it writes on its standard output, a pipe.
//
// A key's effect is awaited before the next key is typed, except where
// several keys are written at once on purpose.
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "screen.h"

extern char **environ;

namespace {

using clock_type = std::chrono::steady_clock;
constexpr std::chrono::milliseconds patience{10000};

std::string terminfo_dir;

// Waits for pid at most `patience`; kills it when it is still there.
int reap(pid_t pid)
{
	int status = 0;
	auto deadline = clock_type::now() + patience;

	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (clock_type::now() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			ADD_FAILURE() << "process " << pid << " did not end";
			return -1;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return status;
}

// Reads fd until end of input, at most `patience` in all.
std::string drain(int fd)
{
	std::string got;
	char buf[4096];
	auto deadline = clock_type::now() + patience;

	while (clock_type::now() < deadline) {
		struct pollfd p = {fd, POLLIN, 0};
		if (poll(&p, 1, 100) <= 0)
			continue;
		ssize_t n = read(fd, buf, sizeof buf);
		if (n <= 0)
			break;
		got.append(buf, (size_t)n);
	}
	return got;
}

std::string cup(int x, int y)
{
	return "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) +
	       "H";
}

const std::string US = "\x1b[4m";
const std::string SO = "\x1b[7m";
const std::string CIVIS = "\x1b[?25l";
const std::string CNORM = "\x1b[?12l\x1b[?25h";
const std::string CLEAR = "\x1b[H\x1b[2J";

// The last place where each text was drawn: a cursor motion, then any
// renditions, then the text up to the next escape.
std::map<std::string, std::pair<int, int>> placements(const std::string &s)
{
	std::map<std::string, std::pair<int, int>> at;

	for (size_t i = 0; (i = s.find("\x1b[", i)) != std::string::npos;) {
		int row, col, used = 0;
		if (sscanf(s.c_str() + i, "\x1b[%d;%dH%n", &row, &col, &used) !=
			    2 || used == 0) {
			i += 2;
			continue;
		}
		i += (size_t)used;
		while (s.compare(i, 2, "\x1b[") == 0) {
			size_t m = s.find_first_not_of("0123456789;", i + 2);
			if (m == std::string::npos || s[m] != 'm')
				break;
			i = m + 1;
		}
		size_t end = s.find('\x1b', i);
		std::string text = s.substr(i, end == std::string::npos
						       ? std::string::npos
						       : end - i);
		if (!text.empty())
			at[text] = {col - 1, row - 1};
	}
	return at;
}

struct options {
	const char *term = "menutest"; // nullptr: TERM unset
	unsigned short rows = 24;
	unsigned short cols = 80;
	bool ctty = true; // the terminal becomes the menu's controlling one
	// Standard input is a pipe holding these bytes, and the terminal is
	// only the controlling one.
	const char *input = nullptr;
	const char *output = nullptr; // a file for standard output
	const char *locale = nullptr; // LC_ALL, the rest of the locale unset
	// The menu runs as a job of a stand-in shell: in a process group of
	// its own, the terminal's foreground one, whose parent is in the
	// same session, as job control needs.
	bool job = false;
};

class MenuPty : public ::testing::Test {
protected:
	pid_t pid = -1;
	pid_t menu = -1; // the menu itself; pid is the stand-in shell for a job
	int master = -1;
	int slave = -1;
	int result_fd = -1;
	int error_fd = -1;
	std::string screen; // everything drawn on the terminal
	std::string result; // what reached standard output
	std::string errors; // what reached standard error
	int status = -1;
	struct termios before = {};

	static int remove_entry(const char *path, const struct stat *,
				int, struct FTW *)
	{
		return remove(path);
	}

	static void SetUpTestSuite()
	{
		char dir[] = "/tmp/menu-terminfo-XXXXXX";

		// Run without standard input (as CI does), a new terminal could
		// get descriptor 0 and the child would lose it to its dup2.
		for (int fd = 0; fd < 3; fd++)
			if (fcntl(fd, F_GETFD) < 0)
				open("/dev/null", O_RDWR);

		ASSERT_NE(mkdtemp(dir), nullptr);
		terminfo_dir = dir;
		pid_t tic = fork();
		ASSERT_GE(tic, 0);
		if (tic == 0) {
			execl(TIC, TIC, "-x", "-o", dir, TERMINFO_SOURCE,
			      (char *)nullptr);
			_exit(127);
		}
		int st = reap(tic);
		ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
			<< "tic failed";
	}

	static void TearDownTestSuite()
	{
		nftw(terminfo_dir.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
	}

	void TearDown() override
	{
		if (menu > 0 && menu != pid)
			kill(menu, SIGKILL);
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		for (int fd : {master, slave, result_fd, error_fd})
			if (fd >= 0)
				close(fd);
		pid = menu = -1;
		master = slave = result_fd = error_fd = -1;
		screen.clear();
		result.clear();
		errors.clear();
	}

	void start(const std::vector<std::string> &words, options o = {})
	{
		struct winsize ws = {o.rows, o.cols, 0, 0};
		int out[2], err[2], in[2] = {-1, -1}, report[2];

		ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
		// Bytes reach the master as written, so texts compare exactly.
		struct termios t;
		tcgetattr(slave, &t);
		t.c_oflag &= ~OPOST;
		tcsetattr(slave, TCSANOW, &t);
		tcgetattr(slave, &before);
		ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
		result_fd = out[0];
		ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
		error_fd = err[0];
		ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
		if (o.input) {
			ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
		}

		std::vector<std::string> env;
		for (char **e = environ; *e; e++) {
			std::string v = *e;
			if (o.locale && (!v.rfind("LANG=", 0) || !v.rfind("LC_", 0)))
				continue;
			if (v.rfind("TERM=", 0) && v.rfind("TERMINFO", 0) &&
			    v.rfind("TERMCAP=", 0))
				env.push_back(v);
		}
		if (o.locale)
			env.push_back(std::string("LC_ALL=") + o.locale);
		env.push_back("TERMINFO=" + terminfo_dir);
		if (o.term)
			env.push_back(std::string("TERM=") + o.term);
		std::vector<char *> envp, argv;
		for (auto &v : env)
			envp.push_back(&v[0]);
		envp.push_back(nullptr);
		std::vector<std::string> args = words;
		args.insert(args.begin(), MENU_BIN);
		for (auto &a : args)
			argv.push_back(&a[0]);
		argv.push_back(nullptr);

		pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			if (o.ctty) {
				setsid();
				ioctl(slave, TIOCSCTTY, 0);
			}
			dup2(o.input ? in[0] : slave, 0);
			if (o.output) {
				int file = open(o.output, O_WRONLY);
				dup2(file, 1);
			} else {
				dup2(out[1], 1);
			}
			dup2(err[1], 2);
			if (o.job) {
				pid_t job = fork();
				if (job == 0) {
					signal(SIGTTOU, SIG_IGN);
					setpgid(0, 0);
					tcsetpgrp(slave, getpid());
					signal(SIGTTOU, SIG_DFL);
					close(slave);
					close(master);
					execve(MENU_BIN, argv.data(), envp.data());
					_exit(127);
				}
				close(master);
				if (write(report[1], &job, sizeof job) != sizeof job)
					_exit(127);
				int st = 0;
				while (waitpid(job, &st, 0) < 0 && errno == EINTR)
					;
				_exit(WIFEXITED(st) ? WEXITSTATUS(st)
						    : 128 + WTERMSIG(st));
			}
			close(slave);
			close(master);
			execve(MENU_BIN, argv.data(), envp.data());
			_exit(127);
		}
		close(out[1]);
		close(err[1]);
		close(report[1]);
		menu = pid;
		if (o.job) {
			struct pollfd p = {report[0], POLLIN, 0};
			ASSERT_EQ(poll(&p, 1, (int)patience.count()), 1);
			ASSERT_EQ(read(report[0], &menu, sizeof menu),
				  (ssize_t)sizeof menu);
		}
		close(report[0]);
		if (o.input) {
			close(in[0]);
			size_t size = strlen(o.input);
			ASSERT_EQ(write(in[1], o.input, size), (ssize_t)size);
			close(in[1]);
		}
	}

	// Waits until the menu's state in /proc (R, S, T...) is want.
	bool wait_state(char want)
	{
		auto deadline = clock_type::now() + patience;
		std::string path = "/proc/" + std::to_string(menu) + "/stat";

		while (clock_type::now() < deadline) {
			char buf[512] = {};
			int fd = open(path.c_str(), O_RDONLY);
			if (fd < 0)
				return false;
			ssize_t n = read(fd, buf, sizeof buf - 1);
			close(fd);
			const char *end = n > 0 ? strrchr(buf, ')') : nullptr;
			if (end && end[1] == ' ' && end[2] == want)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return false;
	}

	// Reads what the menu draws until needle shows after position from.
	bool wait_for(const std::string &needle, size_t from = 0)
	{
		auto deadline = clock_type::now() + patience;
		char buf[4096];

		while (screen.find(needle, from) == std::string::npos) {
			auto left = std::chrono::duration_cast<
				std::chrono::milliseconds>(deadline -
							   clock_type::now());
			if (left.count() <= 0)
				return false;
			struct pollfd p = {master, POLLIN, 0};
			if (poll(&p, 1, (int)left.count()) <= 0)
				continue;
			ssize_t n = read(master, buf, sizeof buf);
			if (n <= 0)
				return false;
			screen.append(buf, (size_t)n);
		}
		return true;
	}

	// Types a key and waits for what it draws.
	void key(const std::string &k, const std::string &expect)
	{
		size_t from = screen.size();

		ASSERT_EQ(write(master, k.data(), k.size()), (ssize_t)k.size());
		ASSERT_TRUE(wait_for(expect, from))
			<< "no " << testing::PrintToString(expect) << " after "
			<< testing::PrintToString(k) << " in "
			<< testing::PrintToString(screen.substr(from));
	}

	// Types a key that draws nothing, and lets the menu's read of it
	// finish (its 0.1 s wait for a further byte) before the next key.
	void quiet_key(const std::string &k)
	{
		int queued = 1;
		auto deadline = clock_type::now() + patience;

		ASSERT_EQ(write(master, k.data(), k.size()), (ssize_t)k.size());
		while (queued > 0 && clock_type::now() < deadline) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			ASSERT_EQ(ioctl(slave, TIOCINQ, &queued), 0);
		}
		ASSERT_EQ(queued, 0) << "the menu does not read its keys";
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
	}

	// Waits for the end and collects the standard output and the rest of
	// the drawing; status is the exit status, or -1.
	void finish()
	{
		int st = reap(pid);
		pid = menu = -1;
		result = drain(result_fd);
		errors = drain(error_fd);
		char buf[4096];
		struct pollfd p = {master, POLLIN, 0};
		while (master >= 0 && poll(&p, 1, 50) > 0) {
			ssize_t n = read(master, buf, sizeof buf);
			if (n <= 0)
				break;
			screen.append(buf, (size_t)n);
		}
		status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
	}

	void expect_settings_given_back()
	{
		struct termios after = {};

		ASSERT_EQ(tcgetattr(slave, &after), 0);
		EXPECT_EQ(memcmp(&before, &after, sizeof after), 0)
			<< "terminal settings differ after the menu";
	}
};

TEST_F(MenuPty, LaysOutTheExampleAndEscapeLeavesNothing)
{
	start({"a", "bb", "c", "dddd", "e"}, {"menutest", 3, 80, true});
	ASSERT_TRUE(wait_for(cup(7, 1) + "e"));

	struct termios during;
	ASSERT_EQ(tcgetattr(slave, &during), 0);
	EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
	EXPECT_EQ(during.c_cc[VMIN], 3);
	EXPECT_EQ(during.c_cc[VTIME], 1);
	EXPECT_EQ(during.c_iflag, before.c_iflag);

	auto at = placements(screen);
	std::map<std::string, std::pair<int, int>> expected = {
		{"a", {0, 0}}, {"bb", {0, 1}}, {"c", {0, 2}},
		{"dddd", {7, 0}}, {"e", {7, 1}}};
	EXPECT_EQ(at, expected);
	size_t hidden = screen.find(CIVIS);
	EXPECT_LT(hidden, screen.find(cup(0, 0))) << "cursor not hidden first";

	size_t drawn = screen.size();
	ASSERT_NO_FATAL_FAILURE(quiet_key("\x1b"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "");
	EXPECT_NE(screen.find(CNORM + CLEAR, drawn), std::string::npos);
	expect_settings_given_back();
}

TEST_F(MenuPty, EnterWritesTheSelectionInElementOrder)
{
	start({"a", "bb", "c", "dddd", "e"}, {"menutest", 3, 80, true});
	ASSERT_TRUE(wait_for(cup(7, 1) + "e"));
	const std::pair<const char *, std::string> keys[] = {
		{"\x1b[B", cup(0, 1) + US + "bb"},
		{"\x1b[B", cup(0, 2) + US + "c"},
		{" ", cup(7, 0) + US + "dddd"},
		{"\x1b[A", cup(0, 2) + US + SO + "c"},
		{"\x1b[A", cup(0, 1) + US + "bb"},
		{"\x1b[A", cup(0, 0) + US + "a"},
		{" ", cup(0, 1) + US + "bb"},
	};
	for (const auto &k : keys)
		ASSERT_NO_FATAL_FAILURE(key(k.first, k.second));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a c \n");
	expect_settings_given_back();
}

TEST_F(MenuPty, CtrlCIsIgnoredAndASelectionTogglesOff)
{
	start({"a", "bb", "c"});
	ASSERT_TRUE(wait_for(cup(0, 2) + "c"));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\x03"));
	const std::pair<const char *, std::string> keys[] = {
		{" ", cup(0, 1) + US + "bb"},
		{"\x1b[A", cup(0, 0) + US + SO + "a"},
		{" ", cup(0, 0) + US + "a"},
		{"\x1b[B", cup(0, 1) + US + "bb"},
		{" ", cup(0, 2) + US + "c"},
	};
	for (const auto &k : keys)
		ASSERT_NO_FATAL_FAILURE(key(k.first, k.second));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "bb \n");
}

// Columns of 3: aa bb cc at column 0, dd ee ff at 7, gg at 14.
TEST_F(MenuPty, LeftAndRightMoveAcrossColumns)
{
	start({"aa", "bb", "cc", "dd", "ee", "ff", "gg"},
	      {"menutest", 3, 80, true});
	ASSERT_TRUE(wait_for(cup(14, 0) + "gg"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[B", cup(0, 1) + US + "bb"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[C", cup(7, 1) + US + "ee"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[C", cup(14, 0) + US + "gg"));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\x1b[C"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[D", cup(7, 0) + US + "dd"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[D", cup(0, 0) + US + "aa"));
	ASSERT_NO_FATAL_FAILURE(key(" ", cup(0, 1) + US + "bb"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[C", cup(7, 1) + US + "ee"));
	ASSERT_NO_FATAL_FAILURE(key(" ", cup(7, 2) + US + "ff"));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "aa ee \n");
}

TEST_F(MenuPty, TooSmallWindowRecoversAfterResize)
{
	start({"alpha", "beta", "gamma", "delta"}, {"menutest", 3, 10, true});
	ASSERT_TRUE(wait_for("Please enlarge the window."));
	// Nothing to toggle while the words are not shown.
	ASSERT_NO_FATAL_FAILURE(quiet_key(" "));

	size_t from = screen.size();
	struct winsize ws = {24, 80, 0, 0};
	ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
	kill(pid, SIGWINCH);
	ASSERT_TRUE(wait_for(cup(0, 3) + "delta", from));
	ASSERT_NO_FATAL_FAILURE(key(" ", cup(0, 1) + US + "beta"));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "alpha \n");
}

// A resize that moves the cursor element leaves nothing of the former
// layout on the screen.
TEST_F(MenuPty, ResizeLaysOutAgainWithoutStrays)
{
	start({"a", "bb", "c", "dddd", "e"}, {"menutest", 3, 80, true});
	ASSERT_TRUE(wait_for(cup(7, 1) + "e"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[C", cup(7, 0) + US + "dddd"));
	ASSERT_NO_FATAL_FAILURE(key(" ", cup(7, 1) + US + "e"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[A", cup(7, 0) + US + SO + "dddd"));

	size_t from = screen.size();
	struct winsize ws = {24, 80, 0, 0};
	ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
	// The layout ends with the last element, then the cursor element;
	// the menu lays out twice when the cursor element moves.
	std::string end = cup(0, 4) + "e" + "\x1b[27m\x1b[24m" + cup(0, 3) + US +
			  SO + "dddd";
	ASSERT_TRUE(wait_for(end, from));
	size_t second = screen.find(end, from) + 1;
	ASSERT_TRUE(wait_for(end, second));
	second = screen.find(end, second) + end.size();

	// What the screen shows once the second layout is done; a busy
	// machine may have more output on its way, cut anywhere.
	toy_terminal s;
	s.play(screen.substr(0, second));
	ASSERT_TRUE(s.ok) << s.error;
	const struct {
		const char *text;
		bool selected, cursor;
	} rows[] = {{"a", 0, 0}, {"bb", 0, 0}, {"c", 0, 0}, {"dddd", 1, 1},
		    {"e", 0, 0}};
	size_t cells = 0;
	for (int y = 0; y < 5; y++) {
		SCOPED_TRACE(rows[y].text);
		EXPECT_EQ(s.text_at(0, y), rows[y].text);
		auto c = s.cells.find({0, y});
		ASSERT_NE(c, s.cells.end());
		EXPECT_EQ(c->second.standout, rows[y].selected);
		EXPECT_EQ(c->second.underline, rows[y].cursor);
		cells += strlen(rows[y].text);
	}
	EXPECT_EQ(s.cells.size(), cells) << "stray text on the screen";
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "dddd \n");
}

TEST_F(MenuPty, TerminationSignalsGiveTheTerminalBack)
{
	for (int sig : {SIGTERM, SIGHUP}) {
		SCOPED_TRACE(strsignal(sig));
		TearDown();
		start({"a", "b"});
		ASSERT_TRUE(wait_for(cup(0, 1) + "b"));
		size_t drawn = screen.size();
		kill(pid, sig);
		finish();
		EXPECT_EQ(status, 128 + sig);
		EXPECT_EQ(result, "");
		EXPECT_NE(screen.find(CNORM, drawn), std::string::npos);
		expect_settings_given_back();
	}
}

TEST_F(MenuPty, TerminalThatGoesAwayEndsTheMenu)
{
	options o;
	o.ctty = false; // no hangup signal: the key read meets the end
	start({"a", "b"}, o);
	ASSERT_TRUE(wait_for(cup(0, 1) + "b"));
	close(master);
	master = -1;
	finish();
	EXPECT_EQ(status, 1);
	EXPECT_EQ(result, "");
}

TEST_F(MenuPty, MissingCapabilityIsNamedOnTheTerminal)
{
	const std::pair<const char *, const char *> cases[] = {
		{"menutest-nocl", "Cap cl not found! \n"},
		{nullptr, "Cap kl not found! \n"},
		{"no-such-terminal", "Cap kl not found! \n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.first ? c.first : "TERM unset");
		TearDown();
		options o;
		o.term = c.first;
		start({"a"}, o);
		finish();
		EXPECT_EQ(status, 1);
		EXPECT_EQ(screen, c.second);
		EXPECT_EQ(result, "");
		expect_settings_given_back();
	}
}

TEST_F(MenuPty, TerminalWithoutCursorVisibilityUsesTheFallbacks)
{
	options o;
	o.term = "menutest-novis";
	start({"a"}, o);
	ASSERT_TRUE(wait_for(cup(0, 0) + US + "a"));
	EXPECT_LT(screen.find(CIVIS), screen.find(cup(0, 0)));
	size_t drawn = screen.size();
	ASSERT_NO_FATAL_FAILURE(quiet_key("\x1b"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_NE(screen.find("\x1b[?25h" + CLEAR, drawn), std::string::npos);
	EXPECT_EQ(screen.find("\x1b[?12l"), std::string::npos);
}

// Without words, or without a terminal to take the keys from, the menu
// says so on standard error and writes nothing on standard output, which
// its caller reads as the picked words. The menu runs in a session of its
// own, so it has no controlling terminal.
TEST(MenuCommandLine, RefusesWithoutWordsOrTerminal)
{
	struct {
		std::vector<std::string> words;
		const char *input; // nullptr: /dev/null
		int status;
		const char *says;
	} cases[] = {
		{{}, nullptr, 2, "usage: menu WORD...\n"},
		{{}, "\n\n\n", 2, "usage: menu WORD...\n"},
		{{"--help"}, nullptr, 2, "usage: menu WORD...\n"},
		{{"--help"}, "a\n", 2, "usage: menu WORD...\n"},
		{{}, "a\nb\n", 1, "menu: no controlling terminal\n"},
		{{"a", "b"}, nullptr, 1, "menu: no controlling terminal\n"},
		{{"--help", "x"}, "y\n", 1, "menu: no controlling terminal\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.words) + " input " +
			     testing::PrintToString(c.input ? c.input : "none"));
		int out[2], err[2], in[2];
		ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
		ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
		ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
		std::vector<std::string> args = c.words;
		args.insert(args.begin(), MENU_BIN);
		std::vector<char *> argv;
		for (auto &a : args)
			argv.push_back(&a[0]);
		argv.push_back(nullptr);
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			setsid();
			if (c.input) {
				dup2(in[0], 0);
			} else {
				int null = open("/dev/null", O_RDONLY);
				dup2(null, 0);
			}
			dup2(out[1], 1);
			dup2(err[1], 2);
			execv(MENU_BIN, argv.data());
			_exit(127);
		}
		close(in[0]);
		close(out[1]);
		close(err[1]);
		if (c.input) {
			ASSERT_EQ(write(in[1], c.input, strlen(c.input)),
				  (ssize_t)strlen(c.input));
		}
		close(in[1]);
		std::string said = drain(err[0]);
		std::string wrote = drain(out[0]);
		close(out[0]);
		close(err[0]);
		int st = reap(pid);
		ASSERT_TRUE(WIFEXITED(st));
		EXPECT_EQ(WEXITSTATUS(st), c.status);
		EXPECT_EQ(said, c.says);
		EXPECT_EQ(wrote, "");
	}
}

}
