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
//  4. 20 PageDowns over 100,000 words in a 300x100 pty: CPU time and
//     bytes a PageDown against one screen, beside fzf --layout=reverse
//     (so that its PageDown moves a page too).
//  5. One word of 16 MiB: the time to load it, and to write it on Enter
//     into a pipe; one line of 64 MiB against 64 MiB of short lines.
//  6. `yes | menu` and `yes '' | menu`: memory once 40 MB are read,
//     beside fzf.
//  7. Inline mode against the whole screen: 35 PageDowns over 100,000
//     words in as many rows (--height=100% in a 300x100 pty, which
//     gives 99 rows, the cursor's line kept, against a 300x99 screen,
//     --height=50 against a 300x50 screen), CPU time and
//     bytes a PageDown.
//  8. A search on 1,000,000 paths from a fixed-seed generator: a query
//     typed a key at a time, from the last of its four keys to the
//     settled screen, and the four typed at once; peak memory; beside
//     fzf on the same paths in the same kind of pty.
//
// usage: bench_menu [LINES] [QUERY]   (1000000 lines and "srmn" by
// default); BENCH_MENU_ONLY=46 runs parts 4 and 6 alone.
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
// its standard input a pipe that a thread fills with input (and closes,
// unless keep_open); TERM as given, TERMINFO as the caller's. Standard
// output is the pty, or out when it is not -1.
child start(std::vector<std::string> argv, const std::string &input,
	    unsigned short rows, unsigned short cols, const char *term,
	    std::thread *feeder, int out = -1, bool keep_open = false)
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
		dup2(out >= 0 ? out : slave, 1);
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
	*feeder = std::thread([w, &input, keep_open] {
		size_t at = 0;
		while (at < input.size()) {
			ssize_t n = write(w, input.data() + at, input.size() - at);
			if (n <= 0)
				break;
			at += (size_t)n;
		}
		// Kept open, the pipe ends with the process.
		if (!keep_open)
			close(w);
		else
			fcntl(w, F_SETFD, FD_CLOEXEC);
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
		// Inline, the menu asks where the cursor is: on the top row.
		if (std::string(buf, (size_t)n).find("\x1b[6n") !=
			    std::string::npos &&
		    write(c.master, "\x1b[1;1R", 6) != 6)
			return false;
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
	printf("  writes to the terminal over these keys: %ld for %zu bytes\n",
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

// The CPU time that every thread of pid has taken, in ms.
double cpu_ms(pid_t pid)
{
	std::string dir = "/proc/" + std::to_string(pid) + "/task";
	double total = 0;
	std::vector<std::string> tasks;
	FILE *ls = popen(("ls " + dir).c_str(), "r");
	char name[64];

	while (ls && fgets(name, sizeof name, ls)) {
		name[strcspn(name, "\n")] = '\0';
		tasks.push_back(name);
	}
	if (ls)
		pclose(ls);
	for (auto &t : tasks) {
		FILE *f = fopen((dir + "/" + t + "/schedstat").c_str(), "r");
		unsigned long long ns = 0;
		if (f && fscanf(f, "%llu", &ns) == 1)
			total += (double)ns / 1e6;
		if (f)
			fclose(f);
	}
	return total;
}

// 4. 20 PageDowns over 100,000 words in a 300x100 pty.
void page_downs()
{
	const int count = 100000;
	const int pages = 35;
	const std::string input = lines(count, "w%06d\n");
	std::thread feeder;
	child c = start({MENU_BIN}, input, 100, 300, "xterm", &feeder);
	auto pos = [&](int p) {
		char t[32];
		snprintf(t, sizeof t, "%6d/%d", p, count);
		return std::string(t);
	};
	if (!wait_for(c, pos(1))) {
		printf("menu: no first screen\n");
		return;
	}
	drain(c, 300);
	size_t clear = c.screen.rfind("\x1b[H\x1b[2J");
	size_t screen_bytes = c.screen.size() - clear;
	long writes0 = proc_field(c.pid, "io", "syscw:");
	double cpu0 = cpu_ms(c.pid);
	size_t from = c.screen.size();
	// 99 rows of words; columns of 7 and a gap of 5: 25 on the screen.
	int p = 1;
	for (int k = 0; k < pages; k++) {
		size_t at = c.screen.size();
		if (write(c.master, "\x1b[6~", 4) != 4 ||
		    !wait_for(c, pos(p + 25 * 99), at)) {
			printf("menu: PageDown %d not drawn\n", k + 1);
			end(c, feeder);
			return;
		}
		p += 25 * 99;
	}
	double cpu = cpu_ms(c.pid) - cpu0;
	double per_page = (double)(c.screen.size() - from) / pages;
	long writes = proc_field(c.pid, "io", "syscw:") - writes0;
	end(c, feeder);
	printf("menu, 100000 words, 300x100, 20 PageDowns: CPU %.1f ms in all; "
	       "%.0f bytes a PageDown in %.1f writes; the first screen %zu "
	       "bytes (ratio %.3f), the window %d cells (ratio %.3f)\n",
	       cpu, per_page, (double)writes / pages, screen_bytes,
	       per_page / (double)screen_bytes, 300 * 100,
	       per_page / (300.0 * 100.0));
	if (!have_fzf()) {
		printf("fzf: not installed, no comparison\n");
		return;
	}
	child f = start({"fzf", "-m", "--layout=reverse"}, input, 100, 300,
			"xterm", &feeder);
	if (!wait_for(f, "100000/100000")) {
		printf("fzf: no first screen\n");
		end(f, feeder);
		return;
	}
	drain(f, 300);
	cpu0 = cpu_ms(f.pid);
	from = f.screen.size();
	// fzf draws nothing to wait for by name: each PageDown is taken as
	// drawn once its output has come and stopped for 100 ms.
	for (int k = 0; k < pages; k++) {
		size_t at = f.screen.size();
		if (write(f.master, "\x1b[6~", 4) != 4)
			break;
		wait_for(f, "w0", at);
		drain(f, 100);
	}
	double fzf_cpu = cpu_ms(f.pid) - cpu0;
	double fzf_page = (double)(f.screen.size() - from) / pages;
	end(f, feeder);
	printf("fzf -m --layout=reverse, same: CPU %.1f ms in all (idle "
	       "ticking included); %.0f bytes a PageDown\n",
	       fzf_cpu, fzf_page);
	printf("  menu / fzf CPU: %.2f\n", cpu / fzf_cpu);
}

// Runs the menu on input with its standard output a pipe; returns the ms
// until the count shows last, and puts in *write_ms the ms from Enter
// (keys picks the word) to the end of its output, and the bytes in *got.
double load_and_pick(const std::string &input, const std::string &last,
		     const char *keys, double *write_ms, size_t *got)
{
	int out[2];
	if (pipe(out) != 0)
		return -1;
	std::thread feeder;
	child c = start({MENU_BIN}, input, 24, 80, "xterm", &feeder, out[1]);
	close(out[1]);
	size_t bytes = 0;
	std::thread reader([&] {
		static char buf[1 << 16];
		ssize_t n;
		while ((n = read(out[0], buf, sizeof buf)) > 0)
			bytes += (size_t)n;
	});
	double loaded = -1;
	if (wait_for(c, last))
		loaded = ms(clock_type::now() - c.started).count();
	drain(c, 100);
	auto t = clock_type::now();
	if (write(c.master, keys, strlen(keys)) != (ssize_t)strlen(keys))
		return -1;
	reader.join();
	*write_ms = ms(clock_type::now() - t).count();
	*got = bytes;
	int st;
	waitpid(c.pid, &st, 0);
	feeder.join();
	close(out[0]);
	close(c.master);
	return loaded;
}

// 5. A 16 MiB word, and a 64 MiB line against 64 MiB of short lines.
void big_words()
{
	double write_ms;
	size_t got;
	std::string word(16 << 20, 'x');
	double loaded = load_and_pick(word + "\n", "1/1", " \r", &write_ms, &got);
	printf("one word of 16 MiB: loaded and drawn in %.1f ms; Enter to the "
	       "last byte written (%zu bytes, into a pipe) %.1f ms\n",
	       loaded, got, write_ms);
	std::string line(64 << 20, 'y');
	line += "\n";
	double long_ms = load_and_pick(line, "1/1", "\x1b", &write_ms, &got);
	std::string short_lines;
	short_lines.reserve(64 << 20);
	int n = 0;
	while (short_lines.size() < (64u << 20)) {
		char w[64];
		int k = snprintf(w, sizeof w, "short line %020d\n", n++);
		short_lines.append(w, (size_t)k);
	}
	char last[32];
	snprintf(last, sizeof last, "1/%d", n);
	double short_ms = load_and_pick(short_lines, last, "\x1b", &write_ms, &got);
	printf("one line of 64 MiB loaded in %.1f ms; 64 MiB in %d short lines "
	       "in %.1f ms: ratio %.2f\n",
	       long_ms, n, short_ms, long_ms / short_ms);
}

// Peak memory of argv once input is read, the pipe kept open as yes does.
long memory_after(std::vector<std::string> argv, const std::string &input)
{
	std::thread feeder;
	child c = start(argv, input, 24, 80, "xterm", &feeder, -1, true);
	// Read once the pipe is empty: nothing waits in it for the reader.
	feeder.join();
	auto deadline = clock_type::now() + std::chrono::seconds(60);
	for (;;) {
		drain(c, 50);
		long rchar = proc_field(c.pid, "io", "rchar:");
		if (rchar >= (long)input.size() || clock_type::now() > deadline)
			break;
	}
	drain(c, 300);
	long hwm = proc_field(c.pid, "status", "VmHWM:");
	kill(c.pid, SIGKILL);
	int st;
	waitpid(c.pid, &st, 0);
	close(c.master);
	return hwm;
}

// 6. What `yes | menu` and `yes '' | menu` hold after 40 MB.
void yes_memory()
{
	std::string ys, empties(40000000, '\n');
	for (int i = 0; i < 20000000; i++)
		ys += "y\n";
	long menu_y = memory_after({MENU_BIN}, ys);
	long menu_e = memory_after({MENU_BIN}, empties);
	printf("yes | menu, 20,000,000 lines (40 MB) read: peak %ld kB; "
	       "yes '' | menu, 40,000,000 empty lines: peak %ld kB\n",
	       menu_y, menu_e);
	if (!have_fzf()) {
		printf("fzf: not installed, no comparison\n");
		return;
	}
	long fzf_y = memory_after({"fzf", "-m"}, ys);
	long fzf_e = memory_after({"fzf", "-m"}, empties);
	printf("fzf -m, same: peak %ld kB and %ld kB; menu / fzf: %.2f and "
	       "%.2f\n",
	       fzf_y, fzf_e, (double)menu_y / (double)fzf_y,
	       (double)menu_e / (double)fzf_e);
}

// 7. The CPU time and bytes of 35 PageDowns over 100,000 words, with
// options more (the window rows x 300, the menu's words rows rows); -1
// when a page is not drawn.
struct pages_cost {
	double cpu = -1;
	double bytes = 0;
};

pages_cost pages_of(const std::vector<std::string> &more, int window, int rows)
{
	const int count = 100000;
	const int pages = 35;
	const std::string input = lines(count, "w%06d\n");
	std::vector<std::string> argv = {MENU_BIN};
	std::thread feeder;
	pages_cost cost;

	argv.insert(argv.end(), more.begin(), more.end());
	child c = start(argv, input, (unsigned short)window, 300, "xterm", &feeder);
	auto pos = [&](int p) {
		char t[32];
		snprintf(t, sizeof t, "%6d/%d", p, count);
		return std::string(t);
	};
	if (!wait_for(c, pos(1))) {
		end(c, feeder);
		return cost;
	}
	drain(c, 300);
	double cpu0 = cpu_ms(c.pid);
	size_t from = c.screen.size();
	// rows - 1 rows of words; columns of 7 and a gap of 5: 25 shown.
	int p = 1;
	for (int k = 0; k < pages; k++) {
		size_t at = c.screen.size();
		if (write(c.master, "\x1b[6~", 4) != 4 ||
		    !wait_for(c, pos(p + 25 * (rows - 1)), at)) {
			end(c, feeder);
			return cost;
		}
		p += 25 * (rows - 1);
	}
	cost.cpu = cpu_ms(c.pid) - cpu0;
	cost.bytes = (double)(c.screen.size() - from) / pages;
	end(c, feeder);
	return cost;
}

void inline_pages()
{
	const struct {
		const char *name;
		std::vector<std::string> inline_options;
		int window;
		int rows;
	} runs[] = {
		{"--height=100% in 300x100", {"--height=100%"}, 100, 99},
		{"--height=50 in 300x100", {"--height=50"}, 100, 50},
	};
	for (const auto &r : runs) {
		// The least of five runs each, taken in turn: a few ms of CPU
		// vary by more than the two ways differ.
		pages_cost whole, in;
		for (int k = 0; k < 5; k++) {
			pages_cost w = pages_of({}, r.rows, r.rows);
			pages_cost i = pages_of(r.inline_options, r.window, r.rows);
			if (w.cpu < 0 || i.cpu < 0) {
				printf("inline: a PageDown was not drawn\n");
				return;
			}
			if (whole.cpu < 0 || w.cpu < whole.cpu)
				whole = w;
			if (in.cpu < 0 || i.cpu < in.cpu)
				in = i;
		}
		printf("35 PageDowns, 100000 words, %s: CPU %.1f ms, %.0f bytes "
		       "a PageDown; whole screen 300x%d: CPU %.1f ms, %.0f "
		       "bytes; inline / whole: CPU %.2f, bytes %.3f\n",
		       r.name, in.cpu, in.bytes, r.rows, whole.cpu, whole.bytes,
		       in.cpu / whole.cpu, in.bytes / whole.bytes);
	}
}

// Paths of 3 to 6 parts from word lists, by a generator with a fixed
// seed: the same million paths on every run and every machine.
std::string paths(int count)
{
	static const char *const tops[] = {"src", "lib", "include", "tests",
					   "docs", "tools", "build", "scripts",
					   "vendor", "assets"};
	static const char *const words[] = {
		"core", "net", "util", "config", "parser", "render", "audio",
		"video", "kernel", "driver", "menu", "server", "client",
		"common", "platform", "widgets", "storage", "crypto", "json",
		"http", "index", "search", "cache", "model", "views", "events",
		"theme", "locale", "plugins", "shaders", "reader", "writer",
		"main", "keys", "terminal", "layout", "string", "memory",
		"thread", "signal"};
	static const char *const exts[] = {".c", ".h", ".cpp", ".py", ".go",
					   ".rs", ".md", ".txt", ".json", ".sh"};
	unsigned long long state = 0x2545f4914f6cdd1dull;
	auto next = [&state](unsigned n) {
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return (unsigned)(state >> 33) % n;
	};
	const unsigned nwords = sizeof words / sizeof *words;
	std::string s;

	for (int i = 0; i < count; i++) {
		s += tops[next(10)];
		for (unsigned d = next(4); d > 0; d--) {
			s += '/';
			s += words[next(nwords)];
		}
		s += '/';
		s += words[next(nwords)];
		s += next(2) ? '_' : '-';
		s += words[next(nwords)];
		s += std::to_string(next(100));
		s += exts[next(10)];
		s += '\n';
	}
	return s;
}

// How many lines argv writes for the input (a filter run).
long count_matches(std::vector<std::string> argv, const std::string &input)
{
	std::string file = "/tmp/bench_menu_paths." + std::to_string(getpid());
	FILE *f = fopen(file.c_str(), "w");
	if (!f)
		return -1;
	fwrite(input.data(), 1, input.size(), f);
	fclose(f);
	std::string cmd;
	for (auto &a : argv)
		cmd += "'" + a + "' ";
	cmd += "< " + file + " | wc -l";
	FILE *p = popen(cmd.c_str(), "r");
	long n = -1;
	if (p && fscanf(p, "%ld", &n) != 1)
		n = -1;
	if (p)
		pclose(p);
	unlink(file.c_str());
	return n;
}

struct search_times {
	std::vector<double> key_ms; // each key to its settled screen
	double burst_ms = -1;       // the whole query at once
	long hwm = -1;
};

// Types query into a program on input, waiting after each key for the
// text that its settled screen shows (shown(count of matches)); then, in
// a fresh run, types it all at once.
search_times type_query(std::vector<std::string> argv, const std::string &input,
			const std::string &loaded, const std::string &query,
			const std::vector<long> &counts,
			std::string (*shown)(long))
{
	search_times t;
	for (int run = 0; run < 2; run++) {
		std::thread feeder;
		child c = start(argv, input, 24, 80, "xterm", &feeder);
		if (!wait_for(c, loaded)) {
			printf("%s: the input is never all in\n", argv[0].c_str());
			end(c, feeder);
			return t;
		}
		drain(c, 300);
		if (run == 0) {
			for (size_t k = 0; k < query.size(); k++) {
				size_t at = c.screen.size();
				auto t0 = clock_type::now();
				if (write(c.master, &query[k], 1) != 1 ||
				    !wait_for(c, shown(counts[k]), at)) {
					std::string tail = c.screen.substr(
						c.screen.size() > 200 ? c.screen.size() - 200 : 0);
					for (char &ch : tail)
						if (ch == '\x1b')
							ch = '~';
					printf("%s: key %zu not settled: %s\n",
					       argv[0].c_str(), k + 1, tail.c_str());
					break;
				}
				t.key_ms.push_back(ms(clock_type::now() - t0).count());
				drain(c, 200);
			}
			t.hwm = proc_field(c.pid, "status", "VmHWM:");
		} else {
			size_t at = c.screen.size();
			auto t0 = clock_type::now();
			if (write(c.master, query.data(), query.size()) ==
				    (ssize_t)query.size() &&
			    wait_for(c, shown(counts.back()), at))
				t.burst_ms = ms(clock_type::now() - t0).count();
		}
		end(c, feeder);
	}
	return t;
}

std::string menu_shown(long n)
{
	return "1/" + std::to_string(n) + "\x1b";
}

long fzf_total;
std::string fzf_shown(long n)
{
	return std::to_string(n) + "/" + std::to_string(fzf_total);
}

// 8. A four-key search on a million paths.
void search_paths(int count, const std::string &query)
{
	const std::string input = paths(count);
	std::vector<long> menu_counts, fzf_counts;
	bool fzf = have_fzf();

	for (size_t k = 1; k <= query.size(); k++) {
		std::string q = query.substr(0, k);
		menu_counts.push_back(count_matches({MENU_BIN, "-n", "-f", q}, input));
		if (fzf)
			fzf_counts.push_back(count_matches({"fzf", "-f", q}, input));
	}
	printf("search, %d paths (%.1f MiB, fixed seed), query \"%s\", 80x24; "
	       "words shown after each key: menu",
	       count, (double)input.size() / 1048576.0, query.c_str());
	for (long n : menu_counts)
		printf(" %ld", n);
	if (fzf) {
		printf(", fzf");
		for (long n : fzf_counts)
			printf(" %ld", n);
	}
	printf("\n");
	char all[64];
	snprintf(all, sizeof all, "1/%d", count);
	search_times m = type_query({MENU_BIN}, input, all, query, menu_counts,
				    menu_shown);
	auto list = [](const std::vector<double> &v) {
		std::string s;
		char b[32];
		for (double x : v) {
			snprintf(b, sizeof b, "%s%.1f", s.empty() ? "" : " ", x);
			s += b;
		}
		return s;
	};
	printf("  menu: key to settled screen, each key: %s ms; the last key "
	       "%.1f ms; all four at once %.1f ms; peak memory %ld kB\n",
	       list(m.key_ms).c_str(), m.key_ms.empty() ? -1 : m.key_ms.back(),
	       m.burst_ms, m.hwm);
	if (!fzf) {
		printf("fzf: not installed, no comparison\n");
		return;
	}
	fzf_total = count;
	char loaded[64];
	snprintf(loaded, sizeof loaded, "%d/%d", count, count);
	search_times f = type_query({"fzf", "-m"}, input, loaded, query,
				    fzf_counts, fzf_shown);
	printf("  fzf -m: key to settled screen, each key: %s ms; the last key "
	       "%.1f ms; all four at once %.1f ms; peak memory %ld kB\n",
	       list(f.key_ms).c_str(), f.key_ms.empty() ? -1 : f.key_ms.back(),
	       f.burst_ms, f.hwm);
	if (!m.key_ms.empty() && !f.key_ms.empty())
		printf("  menu / fzf: the last key %.2f; all at once %.2f; peak "
		       "memory %.2f\n",
		       m.key_ms.back() / f.key_ms.back(), m.burst_ms / f.burst_ms,
		       (double)m.hwm / (double)f.hwm);
}

int main(int argc, char **argv)
{
	int count = argc > 1 ? atoi(argv[1]) : 1000000;

	signal(SIGPIPE, SIG_IGN);
	const char *only = getenv("BENCH_MENU_ONLY");

	if (!only || strchr(only, '1'))
		first_screen(count);
	if (!only || strchr(only, '2'))
		arrow_keys();
	if (!only || strchr(only, '3'))
		escape_latency();
	if (!only || strchr(only, '4'))
		page_downs();
	if (!only || strchr(only, '5'))
		big_words();
	if (!only || strchr(only, '6'))
		yes_memory();
	if (!only || strchr(only, '7'))
		inline_pages();
	if (!only || strchr(only, '8'))
		search_paths(count, argc > 2 ? argv[2] : "srmn");
	return 0;
}
