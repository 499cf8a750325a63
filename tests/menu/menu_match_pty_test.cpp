// Where the search matched, as the real program draws it in a
// pseudo-terminal: the matched characters in their own rendition, and a
// word too wide for its column scrolled to its first match.
#include "pty_harness.h"

namespace {

// The rendition of the matched characters of "alpha" under the search
// "ap" (its "a" and its "p"), by the terminal and the environment: a
// colour where the terminal has colours, bold where it has bold alone,
// none where it has neither or NO_COLOR is set.
TEST_F(MenuPty, MatchedCharactersInTheirRendition)
{
	const struct {
		const char *term;
		std::vector<std::string> env;
		bool bold;
		bool red;
	} cases[] = {
		{"menutest-colour", {}, false, true},
		{"menutest-bold", {}, true, false},
		{"menutest-colour", {"NO_COLOR=1"}, false, false},
		{"menutest-bold", {"NO_COLOR=1"}, false, false},
		{"menutest", {}, false, false},
		// An empty NO_COLOR counts as unset.
		{"menutest-colour", {"NO_COLOR="}, false, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.term) + " " + testing::PrintToString(c.env));
		TearDown();
		options o;
		o.term = c.term;
		o.env = c.env;
		start({"-q", "ap", "beta", "alpha"}, o);
		ASSERT_TRUE(wait_until([](const toy_terminal &t) {
			return t.text_at(0, 0) == "alpha" && t.text_at(0, 1).empty() &&
			       t.text_at(0, 23) == "/ap";
		})) << term.error;
		// The best word first, under the cursor; its row drawn as
		// written.
		const toy_terminal &t = shows();
		const std::string alpha = "alpha";
		for (int x = 0; x < 5; x++) {
			const cell &k = t.cells.at({x, 0});
			bool marked = x == 0 || x == 2;
			SCOPED_TRACE(x);
			EXPECT_EQ(k.c, alpha[(size_t)x]);
			EXPECT_EQ(k.bold, marked && c.bold);
			EXPECT_EQ(k.red, marked && c.red);
			// The cursor's mark stays on over the match's.
			EXPECT_TRUE(k.underline);
		}
		ASSERT_EQ(write(master, "\x1b\x1b", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, "");
	}
}

// A word wider than the window, matched past what a cut would show: its
// start gives way to "<", the match shows, and the end is cut with ">".
// Enter writes it whole.
TEST_F(MenuPty, WordScrolledToItsFirstMatch)
{
	const std::string wide = std::string(30, 'a') + "X" + std::string(20, 'b');
	const struct {
		const char *name;
		std::string query;
		std::string row;
		int match; // the column of the first matched character
		int marked; // and how many are matched
	} cases[] = {
		{"scrolled to X", "'X", "<" + std::string(20, 'a') + "X>", 21, 1},
		{"the match and what follows", "'Xbb",
		 "<" + std::string(18, 'a') + "Xbb>", 19, 3},
		{"a match that a cut shows: not scrolled", "'a",
		 std::string(22, 'a') + ">", 0, 1},
		{"no search: cut", "", std::string(22, 'a') + ">", 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		options o;
		o.term = "menutest-bold";
		o.cols = 24;
		std::vector<std::string> args = {"-s", "-n"};
		if (!c.query.empty())
			args.insert(args.end(), {"-q", c.query});
		args.push_back(wide);
		start(args, o);
		ASSERT_TRUE(wait_until([&](const toy_terminal &t) {
			return t.text_at(0, 0) == c.row;
		})) << testing::PrintToString(term.text_at(0, 0));
		const toy_terminal &t = shows();
		for (int x = 0; x < (int)c.row.size(); x++)
			EXPECT_EQ(t.cells.at({x, 0}).bold,
				  x >= c.match && x < c.match + c.marked) << x;
		ASSERT_EQ(write(master, "\n", 1), 1);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, wide + "\n");
	}
}

// The cursor starts on the best match, selections stay with their words
// through every ranking, and Enter writes them in input order.
TEST_F(MenuPty, RankedWordsKeepTheirSelections)
{
	start({"-n", "xaby", "abxy", "zzz"});
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(0, 2) == "zzz";
	}));
	// "zzz" selected, then a search ranks abxy over xaby.
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b[B\x1b[B /ab", [](const toy_terminal &t) {
		return t.text_at(0, 0) == "abxy" && t.text_at(0, 1) == "xaby" &&
		       t.text_at(0, 2).empty() && t.cells.at({0, 0}).underline;
	})) << term.text_at(0, 0) << "|" << term.text_at(0, 1) << "|"
	    << term.text_at(0, 2) << "|" << term.text_at(0, 23);
	// abxy selected on the search line (Tab), then another ranking.
	ASSERT_NO_FATAL_FAILURE(type_until("\t\x7f\x7f" "y", [](const toy_terminal &t) {
		// A tie: input order; the cursor on the first.
		return t.text_at(0, 23) == "/y" && t.text_at(0, 0) == "xaby" &&
		       t.text_at(0, 1) == "abxy" && t.cells.at({0, 1}).standout &&
		       !t.cells.at({0, 0}).standout && t.cells.at({0, 0}).underline;
	}));
	// Escape clears the search: every word in input order again.
	ASSERT_EQ(write(master, "\x1b", 1), 1);
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(0, 23).empty() && t.text_at(0, 2) == "zzz";
	}));
	ASSERT_EQ(write(master, "\n", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "abxy\nzzz\n");
}

}  // namespace

namespace {

// Keys typed while a search of many words runs: none is lost, and the
// screen settles on the newest search, whatever the searches between.
TEST_F(MenuPty, KeysDuringASearchAndTheNewestWins)
{
	std::string input;
	char w[16];
	for (int i = 0; i < 200000; i++) {
		snprintf(w, sizeof w, "w%06d\n", i);
		input += w;
	}
	options o;
	o.input = input.c_str();
	start({"-e"}, o);
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(69, 23).find("1/200000") != std::string::npos;
	})) << term.text_at(0, 23);
	ASSERT_NO_FATAL_FAILURE(type_until("w1", [](const toy_terminal &t) {
		return t.text_at(0, 23) == "/w1";
	}));
	// Each key a write of its own, none waiting for the one before.
	for (const char *k : {"9", "9", "\x7f", "8", "\x7f", "\x7f", "9", "8", "7"})
		ASSERT_EQ(write(master, k, 1), 1);
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(0, 23) == "/w1987" && t.text_at(0, 0) == "w198700" &&
		       t.text_at(0, 22) == "w198722" &&
		       t.text_at(74, 23) == "1/100";
	})) << term.text_at(0, 23) << " " << term.text_at(0, 0);
	ASSERT_EQ(write(master, "\x1b\x1b", 2), 2);
	finish();
	EXPECT_EQ(status, 0);
}

}  // namespace
