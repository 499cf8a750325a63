// The menu program's speed, measured in a pseudo-terminal as a user meets
// it. Prints figures; it asserts nothing.
//
//  1. A 1,000,000-line input from a pipe until the first screen is drawn,
//     and until every word is counted: time and peak memory, beside fzf
//     on the same input in the same kind of pty where fzf is installed.
//  2. One arrow key in a full 200x50 screen of a 100,000-word list: bytes
//     written and time, for a move within the columns shown and for a
//     scroll by one column, beside the first screen's drawing.
//  3. How long Escape alone takes to end the menu.
//
// usage: bench_menu [LINES]   (1000000 by default)
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using clock_type = std::chrono::steady_clock;
using ms = std::chrono::duration<double, std::milli>;

struct child {
	pid_t pid = -1;
	int master = -1;
	std::string screen;
	clock_type::time_point started;
};

// Starts argv in a new pty of rows x cols as its controlling terminal,
// its standard input a pipe that a thread fills with input; TERM as
// given, TERMINFO as the caller's.
child start(std::vector<std::string> argv, const std::string &input,
	    unsigned short rows, unsigned short cols, const char *term,
	    std::thread *feeder)
{
	child c;
	struct winsize ws = {rows, cols, 0, 0};
	int slave;
	int in[2];

	if (openpty(&c.master, &slave, nullptr, nullptr, &ws) != 0 ||
	    pipe(in) != 0) {
		perror("openpty");
		exit(1);
	}
	std::vector<char *> args;
	for (auto &a : argv)
		args.push_back(&a[0]);
	args.push_back(nullptr);
	c.started = clock_type::now();
	c.pid = fork();
	if (c.pid == 0) {
		setsid();
		ioctl(slave, TIOCSCTTY, 0);
		dup2(in[0], 0);
		dup2(slave, 1);
		// fzf draws on its standard error.
		dup2(slave, 2);
		close(in[0]);
		close(in[1]);
		close(slave);
		close(c.master);
		setenv("TERM", term, 1);
		unsetenv("FZF_DEFAULT_OPTS");
		unsetenv("FZF_DEFAULT_COMMAND");
		signal(SIGPIPE, SIG_DFL);
		execvp(args[0], args.data());
		_exit(127);
	}
	close(in[0]);
	close(slave);
	int w = in[1];
	*feeder = std::thread([w, &input] {
		size_t at = 0;
		while (at < input.size()) {
			ssize_t n = write(w, input.data() + at, input.size() - at);
			if (n <= 0)
				break;
			at += (size_t)n;
		}
		close(w);
	});
	return c;
}

// Reads the pty until needle shows after from; false after 60 s.
bool wait_for(child &c, const std::string &needle, size_t from = 0)
{
	auto deadline = clock_type::now() + std::chrono::seconds(60);
	char buf[65536];

	while (c.screen.find(needle, from) == std::string::npos) {
		if (clock_type::now() > deadline)
			return false;
		struct pollfd p = {c.master, POLLIN, 0};
		if (poll(&p, 1, 100) <= 0)
			continue;
		ssize_t n = read(c.master, buf, sizeof buf);
		if (n <= 0)
			return false;
		c.screen.append(buf, (size_t)n);
	}
	return true;
}

// Reads what is still coming until quiet for ms milliseconds.
void drain(child &c, int quiet)
{
	char buf[65536];
	for (;;) {
		struct pollfd p = {c.master, POLLIN, 0};
		if (poll(&p, 1, quiet) <= 0)
			return;
		ssize_t n = read(c.master, buf, sizeof buf);
		if (n <= 0)
			return;
		c.screen.append(buf, (size_t)n);
	}
}

long proc_field(pid_t pid, const char *file, const char *field)
{
	char path[64];
	char line[256];
	long value = -1;

	snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, file);
	FILE *f = fopen(path, "r");
	if (!f)
		return -1;
	while (fgets(line, sizeof line, f))
		if (!strncmp(line, field, strlen(field)))
			value = atol(line + strlen(field));
	fclose(f);
	return value;
}

void end(child &c, std::thread &feeder)
{
	kill(c.pid, SIGTERM);
	drain(c, 50);
	int st;
	waitpid(c.pid, &st, 0);
	feeder.join();
	close(c.master);
}

std::string lines(int n, const char *format)
{
	std::string s;
	char w[64];
	for (int i = 0; i < n; i++) {
		int k = snprintf(w, sizeof w, format, i);
		s.append(w, (size_t)k);
	}
	return s;
}

bool have_fzf()
{
	return system("command -v fzf >/dev/null 2>&1") == 0;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

// 1. Time to the first screen, and peak memory.
void first_screen(int count)
{
	const std::string input = lines(count, "file-%07d.txt\n");
	char last[64];
	snprintf(last, sizeof last, "1/%d", count);
	const int rounds = 5;
	std::vector<double> menu_ms, fzf_ms, fzf_all_ms;
	long hwm = 0, base_hwm = 0, anon = 0, base_anon = 0;

	std::vector<double> menu_all_ms;
	for (int r = 0; r < rounds; r++) {
		std::thread feeder;
		child c = start({MENU_BIN}, input, 24, 80, "xterm", &feeder);
		// The first screen ends with the position, its count ending in
		// "+" while the words are still coming in, or whole.
		bool seen = false;
		while (!seen) {
			size_t from = c.screen.size();
			if (!wait_for(c, "1/", from > 16 ? from - 16 : 0)) {
				printf("menu: no first screen\n");
				return;
			}
			size_t at = c.screen.find("1/");
			while (at != std::string::npos && !seen) {
				size_t end = c.screen.find_first_not_of("0123456789", at + 2);
				seen = end != std::string::npos && end > at + 2 &&
				       (c.screen[end] == '+' || c.screen[end] == '\x1b');
				at = c.screen.find("1/", at + 1);
			}
			if (!seen)
				wait_for(c, "+", from);
		}
		menu_ms.push_back(ms(clock_type::now() - c.started).count());
		if (!wait_for(c, last)) {
			printf("menu: the count never ends\n");
			return;
		}
		menu_all_ms.push_back(ms(clock_type::now() - c.started).count());
		hwm = std::max(hwm, proc_field(c.pid, "status", "VmHWM:"));
		anon = std::max(anon, proc_field(c.pid, "status", "RssAnon:"));
		end(c, feeder);
	}
	{
		std::thread feeder;
		child c = start({MENU_BIN}, "one\n", 24, 80, "xterm", &feeder);
		wait_for(c, "one");
		drain(c, 100);
		base_hwm = proc_field(c.pid, "status", "VmHWM:");
		base_anon = proc_field(c.pid, "status", "RssAnon:");
		end(c, feeder);
	}
	double budget = ((double)input.size() + 32.0 * count) / 1024.0;
	printf("menu, %d lines (%.1f MiB) from a pipe, 80x24: first screen "
	       "median %.1f ms of %d runs (min %.1f); whole input counted "
	       "%.1f ms\n",
	       count, (double)input.size() / 1048576.0, median(menu_ms), rounds,
	       *std::min_element(menu_ms.begin(), menu_ms.end()),
	       median(menu_all_ms));
	printf("  peak memory %ld kB, %ld kB over a one-word menu's %ld kB; "
	       "budget input + 32 B a word = %.0f kB: ratio %.2f\n",
	       hwm, hwm - base_hwm, base_hwm, budget,
	       (double)(hwm - base_hwm) / budget);
	printf("  of which data (anonymous pages) once every word is in: %ld kB "
	       "over %ld kB: ratio %.3f to the budget\n",
	       anon - base_anon, base_anon, (double)(anon - base_anon) / budget);

	if (!have_fzf()) {
		printf("fzf: not installed, no comparison\n");
		return;
	}
	char total[64];
	snprintf(total, sizeof total, "%d/%d", count, count);
	for (int r = 0; r < rounds; r++) {
		std::thread feeder;
		child c = start({"fzf", "-m"}, input, 24, 80, "xterm", &feeder);
		// fzf draws while it reads: its first screen holds the first
		// lines; the count shows the whole input once it is read.
		if (!wait_for(c, "file-0000000.txt")) {
			printf("fzf: no first screen: %s\n",
			       c.screen.substr(0, 400).c_str());
			end(c, feeder);
			return;
		}
		fzf_ms.push_back(ms(clock_type::now() - c.started).count());
		if (wait_for(c, total))
			fzf_all_ms.push_back(ms(clock_type::now() - c.started).count());
		end(c, feeder);
	}
	printf("fzf -m, same input, same pty: first screen median %.1f ms "
	       "(min %.1f); whole input counted %.1f ms\n",
	       median(fzf_ms), *std::min_element(fzf_ms.begin(), fzf_ms.end()),
	       median(fzf_all_ms));
	printf("  menu / fzf first screen: %.2f; menu / fzf whole input: %.2f\n",
	       median(menu_ms) / median(fzf_ms),
	       median(menu_all_ms) / median(fzf_all_ms));
}

// 2. Arrow keys in a full 200x50 screen of 100,000 words.
void arrow_keys()
{
	const int count = 100000;
	const std::string input = lines(count, "w%06d\n");
	std::thread feeder;
	child c = start({MENU_BIN}, input, 50, 200, "xterm", &feeder);
	auto pos = [&](int p) {
		char t[32];
		snprintf(t, sizeof t, "%6d/%d", p, count);
		return std::string(t);
	};
	if (!wait_for(c, pos(1))) {
		printf("menu: no first screen\n");
		return;
	}
	drain(c, 200);
	// One drawing of the whole screen: the last one, once every word is
	// in.
	size_t first = c.screen.size() - c.screen.rfind("\x1b[H\x1b[2J");
	long syscw0 = proc_field(c.pid, "io", "syscw:");
	size_t bytes0 = c.screen.size();

	// Down within a column: the two words that change and the position.
	const int downs = 40;
	std::vector<double> down_ms;
	size_t from = c.screen.size();
	for (int k = 0; k < downs; k++) {
		size_t at = c.screen.size();
		auto t = clock_type::now();
		if (write(c.master, "\x1b[B", 3) != 3 || !wait_for(c, pos(k + 2), at))
			return;
		down_ms.push_back(ms(clock_type::now() - t).count());
	}
	double down_bytes = (double)(c.screen.size() - from) / downs;

	// Right to the last column shown, then each Right scrolls by one.
	int p = downs + 1;
	int shown = 0;
	for (;;) {
		size_t at = c.screen.size();
		if (write(c.master, "\x1b[C", 3) != 3 || !wait_for(c, pos(p + 49), at))
			return;
		p += 49;
		shown++;
		if (c.screen.find("\x1b[H\x1b[2J", at) != std::string::npos)
			break;
	}
	const int scrolls = 20;
	std::vector<double> scroll_ms;
	from = c.screen.size();
	for (int k = 0; k < scrolls; k++) {
		size_t at = c.screen.size();
		auto t = clock_type::now();
		if (write(c.master, "\x1b[C", 3) != 3 || !wait_for(c, pos(p + 49), at))
			return;
		p += 49;
		scroll_ms.push_back(ms(clock_type::now() - t).count());
	}
	double scroll_bytes = (double)(c.screen.size() - from) / scrolls;
	drain(c, 200);
	long syscw1 = proc_field(c.pid, "io", "syscw:");
	size_t bytes1 = c.screen.size();

	printf("menu, 100000 words, 200x50 (49 rows of words, %d columns "
	       "shown): first screen %zu bytes\n",
	       shown, first);
	printf("  Down within the columns: %.0f bytes, median %.3f ms\n",
	       down_bytes, median(down_ms));
	printf("  Right past the last column (scroll by one): %.0f bytes "
	       "(%.2f of the first screen), median %.3f ms\n",
	       scroll_bytes, scroll_bytes / (double)first, median(scroll_ms));
	printf("  writes to the terminal over these keys: %ld for %zu bytes "
	       "(one byte each)\n",
	       syscw1 - syscw0, bytes1 - bytes0);
	end(c, feeder);
}

// 3. Escape alone to the end of the process.
void escape_latency()
{
	std::vector<double> took;
	for (int r = 0; r < 10; r++) {
		std::thread feeder;
		child c = start({MENU_BIN, "a", "b"}, "", 24, 80, "xterm", &feeder);
		if (!wait_for(c, "b"))
			return;
		drain(c, 100);
		auto t = clock_type::now();
		if (write(c.master, "\x1b", 1) != 1)
			return;
		int st;
		waitpid(c.pid, &st, 0);
		took.push_back(ms(clock_type::now() - t).count());
		drain(c, 10);
		feeder.join();
		close(c.master);
	}
	printf("Escape alone to the menu's end: median %.1f ms, max %.1f ms "
	       "(10 runs)\n",
	       median(took), *std::max_element(took.begin(), took.end()));
}

}

int main(int argc, char **argv)
{
	int count = argc > 1 ? atoi(argv[1]) : 1000000;

	signal(SIGPIPE, SIG_IGN);
	first_screen(count);
	arrow_keys();
	escape_latency();
	return 0;
}
