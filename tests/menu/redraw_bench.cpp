// How long a full redraw takes: 400 words laid out and drawn in a 200x50
// pseudo-terminal, the way the menu draws (one write per byte), with a
// reader draining the other side as a terminal would. Prints figures; it
// asserts nothing.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "menu.h"
#include "test_caps.h"

int main(int argc, char **argv)
{
	int rounds = argc > 1 ? atoi(argv[1]) : 50;
	struct winsize ws = {50, 200, 0, 0};
	int master, slave;

	if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
		perror("openpty");
		return 1;
	}
	std::atomic<long> drained{0};
	std::atomic<bool> done{false};
	std::thread reader([&] {
		char buf[65536];
		while (!done) {
			struct pollfd p = {master, POLLIN, 0};
			if (poll(&p, 1, 50) <= 0)
				continue;
			ssize_t n = read(master, buf, sizeof buf);
			if (n > 0)
				drained += n;
		}
	});

	std::vector<std::string> words;
	std::vector<char *> argvw;
	for (int i = 0; i < 400; i++)
		words.push_back("word" + std::to_string(i) +
				std::string((size_t)(i % 9), 'x'));
	for (auto &w : words)
		argvw.push_back(&w[0]);
	use_test_caps();
	setup_elements((int)words.size(), argvw.data());
	for (int i = 0; i < 400; i += 3)
		gl_env.elements[i].selected = 1;

	int out = dup(1);
	dup2(slave, 0);
	dup2(slave, 1);
	show_elements(); // warm up
	long before = drained;
	struct rusage cpu0, cpu1;
	getrusage(RUSAGE_THREAD, &cpu0);
	auto start = std::chrono::steady_clock::now();
	for (int r = 0; r < rounds; r++)
		show_elements();
	auto took = std::chrono::steady_clock::now() - start;
	getrusage(RUSAGE_THREAD, &cpu1);
	dup2(out, 1);
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	done = true;
	reader.join();

	double ms = std::chrono::duration<double, std::milli>(took).count() / rounds;
	long bytes = (drained - before) / rounds;
	printf("full redraw, 400 words, 200x50 pty: %.2f ms (%ld bytes, one "
	       "write each: %.2f us a byte); too_small %d; %d rounds\n",
	       ms, bytes, bytes ? ms * 1000.0 / (double)bytes : 0.0,
	       gl_env.too_small, rounds);
	// The processor time of the drawing thread alone: a busy machine
	// stretches the wall time, much less this.
	auto usec = [](const struct timeval &t) {
		return (double)t.tv_sec * 1e6 + (double)t.tv_usec;
	};
	double cpu = (usec(cpu1.ru_utime) - usec(cpu0.ru_utime) +
		      usec(cpu1.ru_stime) - usec(cpu0.ru_stime)) /
		     1000.0 / rounds;
	printf("processor time of the drawing: %.2f ms a redraw\n", cpu);
	printf("after a resize or a continue the menu lays out twice: %.2f ms\n",
	       2 * ms);
	return 0;
}
