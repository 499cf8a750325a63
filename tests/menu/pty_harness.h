// The menu's pty test fixture: the real `menu` program in a
// pseudo-terminal, a toy terminal that plays what it draws, and the
// waits with bounds that every pty test of the menu shares. Each test
// program that includes it gets its own copy (an anonymous namespace).
#pragma once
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
#include <functional>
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

// A menu that ends before it reads its standard input must not take the
// test down with SIGPIPE; each child gets the default back before exec,
// so the menu runs as a shell would start it.
[[maybe_unused]] const bool pipe_signal_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

void as_started_by_a_shell(void)
{
	signal(SIGPIPE, SIG_DFL);
}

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
// The end of both marks, as highlight_off writes it: after every drawing
// of an element by the described routines; the program's drawings end
// marks only where they were on.
const std::string ENDS = "\x1b[27m\x1b[24m";

// The end of a whole layout by the program: the last element (without
// a mark), then the cursor element once more, at (x, y).
[[maybe_unused]] std::string layout_end(const std::string &last, int x, int y,
		       const std::string &cursor_word)
{
	return last + cup(x, y) + US + cursor_word + ENDS;
}

std::string repeat(const std::string &s, int n)
{
	std::string r;

	while (n-- > 0)
		r += s;
	return r;
}

// The strings of the menutest-long entry: each one alone is longer than a
// third of a 2048-byte area, and each still does what it says.
const std::string LONG_US = repeat(US, 150);
const std::string LONG_UE = repeat("\x1b[24m", 150);
const std::string LONG_SO = repeat(SO, 150);
const std::string LONG_SE = repeat("\x1b[27m", 150);
const std::string LONG_VI = repeat(CIVIS, 120);
const std::string LONG_VE = repeat(CNORM, 60);
const std::string LONG_CL = repeat(CLEAR, 100);
const std::string LONG_HOME = repeat("\x1b[H", 240); // ahead of every motion

// A terminfo source string of the bytes of s.
std::string terminfo(const std::string &s)
{
	std::string r;

	for (char c : s)
		r += c == '\x1b' ? std::string("\\E") : std::string(1, c);
	return r;
}

std::string long_entry()
{
	return "menutest-long|terminal whose strings are long,\n"
	       "\tcols#80, lines#24,\n"
	       "\tcivis=" + terminfo(LONG_VI) + ", clear=" + terminfo(LONG_CL) +
	       ", cnorm=" + terminfo(LONG_VE) + ",\n"
	       "\tcup=" + terminfo(LONG_HOME) + "\\E[%i%p1%d;%p2%dH,\n"
	       "\tkcub1=\\E[D, kcud1=\\E[B, kcuf1=\\E[C, kcuu1=\\E[A,\n"
	       "\trmso=" + terminfo(LONG_SE) + ", rmul=" + terminfo(LONG_UE) +
	       ", smso=" + terminfo(LONG_SO) + ", smul=" + terminfo(LONG_US) +
	       ",\n";
}

// Runs tic on source into dir; true when it succeeded.
bool compile_terminfo(const char *dir, const char *source)
{
	pid_t tic = fork();

	if (tic < 0)
		return false;
	if (tic == 0) {
		// It warns about the long strings, which are meant.
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 2);
		as_started_by_a_shell();
		execl(TIC, TIC, "-x", "-o", dir, source, (char *)nullptr);
		_exit(127);
	}
	int st = reap(tic);
	return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The last place where each text was drawn: a cursor motion, then any
// renditions, then the text up to the next escape.
[[maybe_unused]] std::map<std::string, std::pair<int, int>> placements(const std::string &s)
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

// The numbered words of a long list: w0001, w0002...
[[maybe_unused]] std::string numbered(int i)
{
	char w[16];
	snprintf(w, sizeof w, "w%04d", i);
	return w;
}

[[maybe_unused]] std::string numbered_lines(int n)
{
	std::string lines;
	for (int i = 1; i <= n; i++)
		lines += numbered(i) + "\n";
	return lines;
}

// Whether the word at (x, y) is underlined exactly when it is the
// cursor's.
[[maybe_unused]] bool word_is(const toy_terminal &s, int x, int y, const std::string &word,
	     bool cursor)
{
	auto c = s.cells.find({x, y});
	return s.text_at(x, y) == word && c != s.cells.end() &&
	       c->second.underline == cursor;
}

// Is the word at (x, y), underlined exactly when it is the cursor's?
[[maybe_unused]] void expect_word(const toy_terminal &s, int x, int y, const std::string &word,
		 bool cursor)
{
	EXPECT_EQ(s.text_at(x, y), word) << "at " << x << ", " << y;
	auto c = s.cells.find({x, y});
	ASSERT_NE(c, s.cells.end());
	EXPECT_EQ(c->second.underline, cursor) << word;
}

// The text of the status row (the bottom row of rows), all its cells.
[[maybe_unused]] std::string status_row(const toy_terminal &t, int rows,
					int cols)
{
	std::string row;
	for (int x = 0; x < cols; x++) {
		auto c = t.cells.find({x, rows - 1});
		row += c == t.cells.end() ? ' ' : c->second.c;
	}
	return row;
}

struct options {
	const char *term = "menutest"; // nullptr: TERM unset
	unsigned short rows = 24;
	unsigned short cols = 80;
	bool ctty = true; // the terminal becomes the menu's controlling one
	// With ctty false: a session of its own, without any controlling
	// terminal.
	bool no_terminal = false;
	// Standard input is a pipe holding these bytes, and the terminal is
	// only the controlling one.
	const char *input = nullptr;
	size_t input_size = 0; // its size, when it may hold NUL bytes
	bool more_input = false; // the pipe stays open for input_more()
	const char *output = nullptr; // a file for standard output
	const char *locale = nullptr; // LC_ALL, the rest of the locale unset
	// The menu runs as a job of a stand-in shell: in a process group of
	// its own, the terminal's foreground one, whose parent is in the
	// same session, as job control needs.
	bool job = false;
	// Another program in the menu's place (a shell that runs it), its
	// path; the arguments follow it as they follow the menu.
	const char *program = nullptr;
	// NAME=VALUE settings added to (or replacing) the environment;
	// NO_COLOR is not passed on from the test's own unless given here.
	std::vector<std::string> env = {};
	const char *cwd = nullptr; // the folder it starts in
	// Standard output and error are the terminal as well, as for a
	// shell that the user types in.
	bool terminal_output = false;
	// Input flags set and cleared on the terminal before the menu
	// starts (as a shell's key binding leaves them: -icrnl).
	tcflag_t iflag_set = 0;
	tcflag_t iflag_clear = 0;
};

// Options, the keys typed, and what the menu must write.
struct key_case {
	std::vector<std::string> options;
	std::string keys;
	std::string result;
};

class MenuPty : public ::testing::Test {
protected:
	pid_t pid = -1;
	pid_t menu = -1; // the menu itself; pid is the stand-in shell for a job
	int master = -1;
	int slave = -1;
	int result_fd = -1;
	int error_fd = -1;
	int input_fd = -1; // the writing end of standard input, when kept
	std::string screen; // everything drawn on the terminal
	toy_terminal term;  // what it shows, played as it comes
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
		ASSERT_TRUE(compile_terminfo(dir, TERMINFO_SOURCE)) << "tic failed";
		std::string source = terminfo_dir + "/long.ti";
		FILE *f = fopen(source.c_str(), "w");
		ASSERT_NE(f, nullptr);
		std::string entry = long_entry();
		ASSERT_EQ(fwrite(entry.data(), 1, entry.size(), f), entry.size());
		fclose(f);
		ASSERT_TRUE(compile_terminfo(dir, source.c_str()))
			<< "tic failed on the long entry";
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
		for (int fd : {master, slave, result_fd, error_fd, input_fd})
			if (fd >= 0)
				close(fd);
		pid = menu = -1;
		master = slave = result_fd = error_fd = input_fd = -1;
		screen.clear();
		term = toy_terminal{};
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
		t.c_iflag = (t.c_iflag | o.iflag_set) & ~o.iflag_clear;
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
			bool replaced = false;
			for (const auto &set : o.env)
				replaced |= !v.rfind(set.substr(0, set.find('=') + 1), 0);
			if (replaced)
				continue;
			if (v.rfind("TERM=", 0) && v.rfind("TERMINFO", 0) &&
			    v.rfind("TERMCAP=", 0) && v.rfind("NO_COLOR=", 0))
				env.push_back(v);
		}
		if (o.locale)
			env.push_back(std::string("LC_ALL=") + o.locale);
		env.push_back("TERMINFO=" + terminfo_dir);
		if (o.term)
			env.push_back(std::string("TERM=") + o.term);
		env.insert(env.end(), o.env.begin(), o.env.end());
		const char *program = o.program ? o.program : MENU_BIN;
		std::vector<char *> envp, argv;
		for (auto &v : env)
			envp.push_back(&v[0]);
		envp.push_back(nullptr);
		std::vector<std::string> args = words;
		args.insert(args.begin(), program);
		for (auto &a : args)
			argv.push_back(&a[0]);
		argv.push_back(nullptr);

		pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			as_started_by_a_shell();
			if (o.cwd && chdir(o.cwd) != 0)
				_exit(127);
			if (o.ctty) {
				setsid();
				ioctl(slave, TIOCSCTTY, 0);
			} else if (o.no_terminal) {
				setsid();
			}
			dup2(o.input ? in[0] : slave, 0);
			if (o.output) {
				int file = open(o.output, O_WRONLY);
				dup2(file, 1);
			} else {
				dup2(out[1], 1);
			}
			dup2(err[1], 2);
			if (o.terminal_output) {
				dup2(slave, 1);
				dup2(slave, 2);
			}
			if (o.job) {
				pid_t job = fork();
				if (job == 0) {
					signal(SIGTTOU, SIG_IGN);
					setpgid(0, 0);
					tcsetpgrp(slave, getpid());
					signal(SIGTTOU, SIG_DFL);
					close(slave);
					close(master);
					execve(program, argv.data(), envp.data());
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
			execve(program, argv.data(), envp.data());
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
			size_t size = o.input_size ? o.input_size : strlen(o.input);
			ASSERT_EQ(write(in[1], o.input, size), (ssize_t)size);
			if (o.more_input)
				input_fd = in[1];
			else
				close(in[1]);
		}
	}

	// More of standard input, kept open by more_input; "" closes it.
	void input_more(const std::string &bytes)
	{
		ASSERT_GE(input_fd, 0);
		if (bytes.empty()) {
			close(input_fd);
			input_fd = -1;
			return;
		}
		ASSERT_EQ(write(input_fd, bytes.data(), bytes.size()),
			  (ssize_t)bytes.size());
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

	// Reads what the menu draws for at most ms milliseconds, into the
	// screen and what it shows; false when the terminal is gone.
	bool read_screen(int ms)
	{
		char buf[65536];
		struct pollfd p = {master, POLLIN, 0};

		if (poll(&p, 1, ms) <= 0)
			return true;
		ssize_t n = read(master, buf, sizeof buf);
		if (n <= 0)
			return false;
		screen.append(buf, (size_t)n);
		term.play(std::string(buf, (size_t)n));
		return true;
	}

	// Reads what the menu draws until needle shows after position from.
	bool wait_for(const std::string &needle, size_t from = 0)
	{
		auto deadline = clock_type::now() + patience;

		while (screen.find(needle, from) == std::string::npos) {
			auto left = std::chrono::duration_cast<
				std::chrono::milliseconds>(deadline -
							   clock_type::now());
			if (left.count() <= 0 || !read_screen((int)left.count()))
				return false;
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

	// Reads what the menu draws until the screen shows what shown_right
	// looks for; a screen cut in the middle of a sequence waits for the
	// rest of it.
	bool wait_until(const std::function<bool(const toy_terminal &)> &shown_right)
	{
		auto deadline = clock_type::now() + patience;

		while (!term.ok || !shown_right(term)) {
			if (!term.ok || clock_type::now() > deadline ||
			    !read_screen(50))
				return false;
		}
		return true;
	}

	// A count of the menu's input and output so far ("rchar" the bytes
	// read, "syscw" the writes made); -1 once it is gone.
	long long io_count(const std::string &field)
	{
		std::string path = "/proc/" + std::to_string(menu) + "/io";
		char buf[512] = {};
		int fd = open(path.c_str(), O_RDONLY);
		long long n = -1;

		if (fd < 0)
			return -1;
		if (read(fd, buf, sizeof buf - 1) > 0) {
			const char *at = strstr(buf, (field + ": ").c_str());
			if (at)
				sscanf(at + field.size() + 2, "%lld", &n);
		}
		close(fd);
		return n;
	}

	long long bytes_read() { return io_count("rchar"); }

	// The menu on the first n numbered words from a pipe, too many for
	// one screen, after args and with o (its input set here); waits
	// for the first screen, whose status row tells the cursor's place
	// at the right.
	void start_numbered(int n, std::vector<std::string> args = {},
			    options o = {})
	{
		const std::string input = numbered_lines(n);
		std::string place = std::to_string(n);

		place = std::string(place.size() - 1, ' ') + "1/" + place;
		o.input = input.c_str();
		ASSERT_NO_FATAL_FAILURE(start(args, o));
		ASSERT_TRUE(wait_for(cup(o.cols - 1 - (int)place.size(),
					 o.rows - 1) + place));
	}

	// Types keys and waits until the menu has read them all (or ended),
	// reading what it draws meanwhile.
	void type(const std::string &k)
	{
		auto deadline = clock_type::now() + patience;
		long long before = bytes_read();
		long long now = before;
		int queued = 1;

		ASSERT_GE(before, 0) << "no /proc/" << menu << "/io";
		ASSERT_EQ(write(master, k.data(), k.size()), (ssize_t)k.size());
		while ((now = bytes_read()) >= 0 &&
		       (now < before + (long long)k.size() || queued > 0)) {
			ASSERT_LT(clock_type::now(), deadline)
				<< "the menu does not read its keys";
			ASSERT_TRUE(read_screen(5)) << "the terminal went away";
			ASSERT_EQ(ioctl(slave, TIOCINQ, &queued), 0);
		}
	}

	// Types a key that draws nothing, and waits until the menu has read
	// it.
	void quiet_key(const std::string &k)
	{
		ASSERT_NO_FATAL_FAILURE(type(k));
	}

	// Types keys, waits until the menu has read them, then until the
	// screen shows what shown_right looks for.
	void type_until(const std::string &k,
			const std::function<bool(const toy_terminal &)> &shown_right)
	{
		ASSERT_NO_FATAL_FAILURE(type(k));
		ASSERT_TRUE(wait_until(shown_right))
			<< "the screen does not show what it must after "
			<< testing::PrintToString(k) << (term.ok ? "" : ": ")
			<< term.error;
	}

	// Waits for the end and collects the standard output and the rest of
	// the drawing: with the menu gone and the test's own descriptor of
	// the terminal closed, the terminal's end of input comes once all
	// that was drawn has been read. status is the exit status, or -1.
	void finish()
	{
		int st = 0;
		pid_t ended;
		auto deadline = clock_type::now() + patience;

		// Drawing may fill the terminal's buffer: it is read while
		// waiting, so that the menu can end.
		while ((ended = waitpid(pid, &st, WNOHANG)) == 0) {
			if (clock_type::now() > deadline || master < 0 ||
			    !read_screen(5))
				break;
		}
		if (ended != pid)
			st = reap(pid);
		pid = menu = -1;
		result = drain(result_fd);
		errors = drain(error_fd);
		if (slave >= 0) {
			close(slave);
			slave = -1;
		}
		while (master >= 0 && clock_type::now() < deadline &&
		       read_screen(100))
			;
		status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
	}

	void expect_settings_given_back()
	{
		struct termios after = {};

		// The terminal's master side reads the settings of its other
		// side, which finish has closed.
		ASSERT_EQ(tcgetattr(slave >= 0 ? slave : master, &after), 0);
		EXPECT_EQ(memcmp(&before, &after, sizeof after), 0)
			<< "terminal settings differ after the menu";
	}

	// One run of the menu a case: the case's options, then the words;
	// its keys typed once the first screen is drawn; what it wrote and
	// its status compared, and the terminal given back.
	void run_key_cases(const std::vector<std::string> &words,
			   const std::vector<key_case> &cases)
	{
		for (const auto &c : cases) {
			SCOPED_TRACE(testing::PrintToString(c.options) + " " +
				     testing::PrintToString(c.keys));
			TearDown();
			std::vector<std::string> args = c.options;
			args.insert(args.end(), words.begin(), words.end());
			start(args);
			ASSERT_TRUE(wait_for(layout_end(words.back(), 0, 0,
							words.front())));
			ASSERT_EQ(write(master, c.keys.data(), c.keys.size()),
				  (ssize_t)c.keys.size());
			finish();
			EXPECT_EQ(status, 0);
			EXPECT_EQ(result, c.result);
			expect_settings_given_back();
		}
	}

	// What the screen shows after all that was read of the drawing.
	toy_terminal shows()
	{
		EXPECT_TRUE(term.ok) << term.error;
		return term;
	}

	// Whether the terminal's own cursor is shown now (the search line).
	bool cursor_shown() const
	{
		size_t shown = screen.rfind(CNORM);
		return shown != std::string::npos &&
		       (screen.rfind(CIVIS) == std::string::npos ||
			screen.rfind(CIVIS) < shown);
	}
};

}  // namespace
