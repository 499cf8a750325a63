// The search through the real program's -f, as a script uses it: the
// tables of search_cases.h, each word given as an argument, what -n
// writes and the exit status, in the C and UTF-8 locales.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "menu.h"
#include "search_cases.h"

namespace {

struct run {
	std::string out;
	int status;
};

// Runs the menu with args under LC_ALL=locale, no terminal, its
// standard input /dev/null (or the file input); what it writes on
// standard output and standard error, at most 10 s.
run filter(const std::vector<std::string> &args, const char *locale,
	   const char *input = "/dev/null")
{
	int out[2];
	run r = {"", -1};

	if (pipe2(out, O_CLOEXEC) != 0)
		return r;
	pid_t pid = fork();
	if (pid == 0) {
		std::vector<char *> argv;
		std::string bin = MENU_BIN;
		argv.push_back(&bin[0]);
		std::vector<std::string> copy = args;
		for (auto &a : copy)
			argv.push_back(&a[0]);
		argv.push_back(nullptr);
		int in = open(input, O_RDONLY);
		dup2(in, 0);
		dup2(out[1], 1);
		// Anything on standard error (a sanitizer's report too)
		// spoils the output compared.
		dup2(out[1], 2);
		setenv("LC_ALL", locale, 1);
		signal(SIGPIPE, SIG_DFL);
		execv(MENU_BIN, argv.data());
		_exit(127);
	}
	close(out[1]);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	char buf[4096];
	for (;;) {
		struct pollfd p = {out[0], POLLIN, 0};
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			break;
		}
		if (poll(&p, 1, 100) <= 0)
			continue;
		ssize_t n = read(out[0], buf, sizeof buf);
		if (n <= 0)
			break;
		r.out.append(buf, (size_t)n);
	}
	close(out[0]);
	int st = 0;
	waitpid(pid, &st, 0);
	r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
	return r;
}

std::vector<std::string> lines_of(const std::string &s)
{
	std::vector<std::string> v;
	size_t at = 0;

	while (at < s.size()) {
		size_t end = s.find('\n', at);
		if (end == std::string::npos)
			end = s.size();
		v.push_back(s.substr(at, end - at));
		at = end + 1;
	}
	return v;
}

// The words a table's query shows, all words given at once.
void check_table(const search_case *cases, size_t count)
{
	for (size_t k = 0; k < count; k++) {
		const search_case &c = cases[k];

		for (const char *locale : {"C", "C.UTF-8"}) {
			if (c.locale && strcmp(c.locale, locale))
				continue;
			SCOPED_TRACE(std::string(c.name) + " in " + locale + ": " +
				     testing::PrintToString(c.query));
			std::vector<std::string> args = {"-n"};
			if (c.flags & MENU_SEARCH_EXACT)
				args.push_back("-e");
			if (c.flags & MENU_SEARCH_LITERAL)
				args.push_back("--literal");
			args.push_back("-f");
			args.push_back(c.query);
			args.push_back("--");
			std::vector<std::string> want;
			for (const auto &w : c.shown)
				if (!w.empty()) {
					args.push_back(w);
					want.push_back(w);
				}
			for (const auto &w : c.hidden)
				if (!w.empty())
					args.push_back(w);
			if (args.back() == "--")
				continue;
			run r = filter(args, locale);
			std::vector<std::string> got = lines_of(r.out);
			std::sort(got.begin(), got.end());
			std::sort(want.begin(), want.end());
			EXPECT_EQ(got, want);
			EXPECT_EQ(r.status, want.empty() ? 1 : 0);
		}
	}
}

TEST(MenuFilter, SyntaxTable)
{
	check_table(search_cases, sizeof search_cases / sizeof *search_cases);
}

TEST(MenuFilter, FuzzySyntaxTable)
{
	check_table(fuzzy_cases, sizeof fuzzy_cases / sizeof *fuzzy_cases);
}

TEST(MenuFilter, SmartCaseTable)
{
	check_table(case_cases, sizeof case_cases / sizeof *case_cases);
}

TEST(MenuFilter, AccentsAndFormsTable)
{
	check_table(accent_cases, sizeof accent_cases / sizeof *accent_cases);
}

// The order -f writes the words in, best first, with its options.
TEST(MenuFilter, RankTable)
{
	for (const auto &c : rank_cases) {
		for (const char *locale : {"C", "C.UTF-8"}) {
			SCOPED_TRACE(std::string(c.name) + " in " + locale);
			std::vector<std::string> args = c.options;
			args.insert(args.end(), {"-n", "-f", c.query, "--"});
			args.insert(args.end(), c.words.begin(), c.words.end());
			run r = filter(args, locale);
			EXPECT_EQ(lines_of(r.out), c.order);
			EXPECT_EQ(r.status, 0);
		}
	}
}

// Tens of thousands of matches, as a real list gives, are ordered as a few
// are: by the library's score, then the shorter word, then the input's
// order (reversed with --tac), whatever way the program sorts them and
// however many threads score them.
TEST(MenuFilter, ManyWordsRankAsTheScoresSay)
{
	seeded_words gen = {"abcAB/_-. ", 0x2545f4914f6cdd1dull};
	std::vector<std::string> words;
	for (int i = 0; i < 60000; i++)
		words.push_back("w" + gen.word(23));
	char path[] = "/tmp/menu-words-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	std::string all;
	for (const auto &w : words)
		all += w + "\n";
	ASSERT_EQ(write(fd, all.data(), all.size()), (ssize_t)all.size());
	close(fd);
	for (bool tac : {false, true}) {
		SCOPED_TRACE(tac ? "--tac" : "input order");
		const std::string query = "ab";
		menu_search s;
		ASSERT_EQ(search_compile(&s, query.data(), query.size()), 0);
		std::vector<std::pair<int, std::string>> ranked;
		for (size_t k = 0; k < words.size(); k++) {
			const std::string &w = words[tac ? words.size() - 1 - k : k];
			int score = search_score(&s, w.data(), w.size());
			if (score >= 0)
				ranked.push_back({score, w});
		}
		search_free(&s);
		std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
			if (a.first != b.first)
				return a.first > b.first;
			return a.second.size() < b.second.size();
		});
		std::vector<std::string> want;
		for (const auto &r : ranked)
			want.push_back(r.second);
		ASSERT_GT(want.size(), 32768u) << "too few matches to stand for a list";
		std::vector<std::string> args = {"-n", "-f", query};
		if (tac)
			args.insert(args.begin(), "--tac");
		run r = filter(args, "C", path);
		EXPECT_TRUE(lines_of(r.out) == want) << "the order differs";
	}
	unlink(path);
}

// -s writes the best word alone; -e keeps the former matching in a
// script: exact terms, so that a query of before finds what it found.
TEST(MenuFilter, SingleAndExact)
{
	run r = filter({"-s", "-n", "-f", "ab", "--", "xaby", "abxy"}, "C");
	EXPECT_EQ(r.out, "abxy\n");
	r = filter({"-n", "-f", "rdkey", "--", "read_keys.cpp", "x"}, "C");
	EXPECT_EQ(r.out, "read_keys.cpp\n");
	r = filter({"-n", "-e", "-f", "rdkey", "--", "read_keys.cpp", "x"}, "C");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 1);
}

}  // namespace
