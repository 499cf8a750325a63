// Slips that a user of the menu would see at once and that the other
// tests let through: the selected look on a word that is not selected,
// words that stream in under a search, the edges of the columns and of
// the status row, the search line's bound, a C1 search. Each is judged
// on the screen as it stays, or on what Enter writes, never on a screen
// drawn on the way.
#include <set>

#include "pty_harness.h"

namespace {

class MenuNotice : public MenuPty {
};

// Every word of the first columns (numbered words 1 to last, in columns
// of rows words ten cells apart) drawn whole, in standout exactly when
// selected and underlined exactly when under the cursor.
bool looks_right(const toy_terminal &t, int rows, int last,
		 const std::set<int> &selected, int cursor)
{
	for (int w = 1; w <= last; w++) {
		int x = (w - 1) / rows * 10, y = (w - 1) % rows;
		std::string word = numbered(w);

		if (t.text_at(x, y).compare(0, word.size(), word) != 0)
			return false;
		for (int i = 0; i < (int)word.size(); i++) {
			auto c = t.cells.find({x + i, y});
			if (c->second.standout != (selected.count(w) > 0) ||
			    c->second.underline != (w == cursor))
				return false;
		}
	}
	return true;
}

// The selected look (standout) is on the selected words and on no other,
// whichever key changed the selection or moved the cursor away.
TEST_F(MenuNotice, SelectedLookOnlyOnSelectedWords)
{
	options o;
	o.rows = 6;
	// -e: "w001" shows the words 10 to 19 alone, in their order.
	ASSERT_NO_FATAL_FAILURE(start_numbered(60, {"-n", "-e"}, o));
	std::set<int> none;
	std::set<int> all_but;
	for (int w = 1; w <= 60; w++)
		if (w != 1 && w != 3 && w != 9 && w != 10)
			all_but.insert(w);
	std::set<int> tens;
	for (int w = 10; w <= 19; w++)
		tens.insert(w);
	const struct {
		const char *name;
		std::string keys;
		std::set<int> selected;
		int cursor;
	} steps[] = {
		// Space moves on after a new selection, not after taking one
		// back.
		{"Space", " ", {1}, 2},
		{"Down, Space", "\x1b[B ", {1, 3}, 4},
		{"Right", "\x1b[C", {1, 3}, 9},
		{"Space", " ", {1, 3, 9}, 10},
		{"Up, Space", "\x1b[A ", {1, 3}, 9},
		{"Tab", "\t", {1, 3, 9}, 10},
		{"Shift-Tab", "\x1b[Z", {1, 3, 9, 10}, 9},
		{"Ctrl-T", "\x14", all_but, 9},
		{"Ctrl-D", "\x04", none, 9},
		{"a search, Ctrl-A, the search cleared", "/w001\r\x01\x1b", tens, 10},
		{"Home, Ctrl-D", "\x1b[H\x04", none, 1},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.name);
		ASSERT_NO_FATAL_FAILURE(type_until(step.keys, [&](const toy_terminal &t) {
			return looks_right(t, 5, 40, step.selected, step.cursor);
		}));
	}
	ASSERT_EQ(write(master, "\x1b", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "");
}

// Words that stream in while -q is on join the shown words; those that
// land on the screen are drawn, in the last column shown too. 4 rows:
// columns of 3 words, 8 cells apart, ten on the screen. Every word of a
// later batch is shown, so that a shown list one slot short is written
// past its end (the sanitizer build sees it).
TEST_F(MenuNotice, WordsStreamingUnderASearchReachTheLastColumn)
{
	auto word = [](int i) {
		char w[8];
		snprintf(w, sizeof w, "x%02d", i);
		return std::string(w);
	};
	auto words = [&](int from, int to) {
		std::string s;
		for (int i = from; i <= to; i++)
			s += word(i) + "\n";
		return s;
	};
	options o;
	o.rows = 4;
	std::string first = "y0\n" + words(1, 5);
	o.input = first.c_str();
	o.more_input = true;
	start({"-q", "x", "-n"}, o);
	const struct {
		const char *name;
		std::string more;
		int last; // the last word in, on the screen when <= 30
		const char *place;
		bool end; // then the input ends
	} batches[] = {
		{"the first", "", 5, "1/5+", false},
		{"one hidden, one in the second column", "y1\n" + words(6, 6), 6,
		 "1/6+", false},
		{"up to the last column", words(7, 28), 28, " 1/28+", false},
		{"into the last column", words(29, 30), 30, " 1/30+", false},
		{"off the screen", words(31, 47), 47, " 1/47+", false},
		{"the end", "", 47, " 1/47", true},
	};
	for (const auto &b : batches) {
		SCOPED_TRACE(b.name);
		if (!b.more.empty()) {
			ASSERT_NO_FATAL_FAILURE(input_more(b.more));
		}
		if (b.end) {
			ASSERT_NO_FATAL_FAILURE(input_more(""));
		}
		std::string place = b.place;
		ASSERT_TRUE(wait_until([&](const toy_terminal &t) {
			for (int i = 1; i <= 30; i++) {
				int x = (i - 1) / 3 * 8, y = (i - 1) % 3;
				std::string want = i <= b.last ? word(i) : "";
				if (t.text_at(x, y) != want)
					return false;
			}
			std::string row = status_row(t, 4, 80);
			return row.compare(0, 3, "/x ") == 0 &&
			       row.substr(79 - place.size()) == place + " ";
		})) << testing::PrintToString(status_row(term, 4, 80));
	}
	// The last word reached from the first: every one is in the list.
	ASSERT_EQ(write(master, "\x1b[F \r", 5), 5);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, word(47) + "\n");
}

// Right in a last column that is full stays where it is: there is no
// column after it. Up from the last word of 2,990 (130 full columns of
// 23), and the first row of two full columns of three.
TEST_F(MenuNotice, RightInAFullLastColumnStays)
{
	ASSERT_NO_FATAL_FAILURE(start_numbered(2990, {"-n"}));
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b[F\x1b[A", [](const toy_terminal &t) {
		return t.text_at(70, 23) == "2989/2990";
	}));
	ASSERT_NO_FATAL_FAILURE(type("\x1b[C"));
	ASSERT_EQ(write(master, " \r", 2), 2);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "w2989\n");

	const struct {
		std::string keys;
		const char *result;
	} cases[] = {
		{"\x1b[C\x1b[C", "d\n"},
		{"\x1b[C\x1b[B\x1b[C", "e\n"},
		{"\x1b[C\x1b[B\x1b[B\x1b[C", "f\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.keys));
		TearDown();
		start({"-s", "-n", "a", "b", "c", "d", "e", "f"},
		      {"menutest", 3, 80, true});
		ASSERT_TRUE(wait_for(layout_end("f", 0, 0, "a")));
		ASSERT_NO_FATAL_FAILURE(type(c.keys));
		ASSERT_EQ(write(master, "\r", 1), 1);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.result);
	}
}

// PageUp from the first row of the second column goes to the first word.
TEST_F(MenuNotice, PageUpFromTheFirstRowOfTheSecondColumn)
{
	ASSERT_NO_FATAL_FAILURE(start_numbered(3000));
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b[C", [](const toy_terminal &t) {
		return t.text_at(70, 23) == "  24/3000" &&
		       word_is(t, 10, 0, "w0024", true);
	}));
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b[5~", [](const toy_terminal &t) {
		return t.text_at(70, 23) == "   1/3000" &&
		       word_is(t, 0, 0, "w0001", true) &&
		       word_is(t, 10, 0, "w0024", false);
	}));
	ASSERT_EQ(write(master, " \r", 2), 2);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "w0001 \n");
}

// Once the last selected word is deselected, the status row holds the
// position alone: the count is blanked out whole, whatever its width.
TEST_F(MenuNotice, StatusRowAfterTheLastSelectionGoes)
{
	ASSERT_NO_FATAL_FAILURE(start_numbered(3000));
	const std::string position = "   1/3000 ";
	const struct {
		const char *name;
		std::string keys;
		std::string row;
	} steps[] = {
		{"Space", " ", std::string(55, ' ') + "   1 selected     2/3000 "},
		{"Up, Space", "\x1b[A ", std::string(70, ' ') + position},
		{"Ctrl-A", "\x01", std::string(55, ' ') + "3000 selected  " + position},
		{"Ctrl-D", "\x04", std::string(70, ' ') + position},
		{"Ctrl-T", "\x14", std::string(55, ' ') + "3000 selected  " + position},
		{"Space", " ", std::string(55, ' ') + "2999 selected  " + position},
		{"Ctrl-T", "\x14", std::string(55, ' ') + "   1 selected  " + position},
		{"Space", " ", std::string(70, ' ') + position},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.name);
		ASSERT_NO_FATAL_FAILURE(type_until(step.keys, [&](const toy_terminal &t) {
			return status_row(t, 24, 80) == step.row;
		})) << testing::PrintToString(status_row(term, 24, 80));
	}
	ASSERT_EQ(write(master, "\r", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "\n");

	// Fewer than 10 words: the count's one digit is its first cell.
	TearDown();
	options o;
	o.rows = 3;
	o.cols = 25;
	ASSERT_NO_FATAL_FAILURE(start_numbered(9, {}, o));
	ASSERT_NO_FATAL_FAILURE(type_until(" ", [](const toy_terminal &t) {
		return status_row(t, 3, 25) == std::string(9, ' ') + "1 selected  2/9 ";
	})) << testing::PrintToString(status_row(term, 3, 25));
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b[A ", [](const toy_terminal &t) {
		return status_row(t, 3, 25) == std::string(21, ' ') + "1/9 ";
	})) << testing::PrintToString(status_row(term, 3, 25));
	ASSERT_EQ(write(master, "\r", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "\n");
}

// Words of 5 cells in columns 10 apart: a window of 26 columns shows
// three of them exactly (the last window column stays empty), one of 25
// only two. Right moves within the columns shown, then scrolls by one.
TEST_F(MenuNotice, WindowExactlyAsWideAsItsColumnsThenRight)
{
	const struct {
		unsigned short cols;
		int shown; // columns on the screen
	} cases[] = {{26, 3}, {25, 2}, {36, 4}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.cols);
		TearDown();
		options o;
		o.rows = 4;
		o.cols = c.cols;
		ASSERT_NO_FATAL_FAILURE(start_numbered(30, {"-n"}, o));
		// Right to the last column shown, then one more.
		for (int col = 1; col <= c.shown; col++) {
			int left = col < c.shown ? 0 : 1;
			int w = col * 3 + 1;
			ASSERT_NO_FATAL_FAILURE(type_until("\x1b[C", [&](const toy_terminal &t) {
				for (int k = 0; k < c.shown; k++)
					if (t.text_at(k * 10, 0) !=
					    numbered((left + k) * 3 + 1))
						return false;
				return word_is(t, (col - left) * 10, 0, numbered(w),
					       true) &&
				       t.text_at(c.shown * 10, 0).empty();
			}));
		}
		ASSERT_EQ(write(master, " \r", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, numbered(c.shown * 3 + 1) + "\n");
	}
}

// The search line holds 256 bytes, judged on what is left when the
// typing is over: with -s, Enter on the search line picks the first word
// shown, and a byte or character past the bound would show only the
// second. -q takes exactly 256 bytes, and the line then takes no more.
TEST_F(MenuNotice, SearchLineBoundJudgedOnTheResult)
{
	const std::string a256(256, 'a');
	const std::string a255(255, 'a');
	const struct {
		const char *name;
		const char *locale;
		std::vector<std::string> args; // then the words
		std::vector<std::string> words;
		std::string keys;
		std::string result;
	} cases[] = {
		{"a byte past", "C", {}, {a256, a256 + "b"}, "/" + a256 + "b\r",
		 a256},
		{"a character that would not fit", "C.UTF-8", {},
		 {a255 + "x", a255 + "\xc3\xa9"}, "/" + a255 + "\xc3\xa9\r",
		 a255 + "x"},
		{"-q of 256 bytes", "C", {"-q", a256}, {"b", a256, a256 + "b"},
		 "\r", a256},
		{"-q of 256 bytes, then a key", "C", {"-q", a256},
		 {"b", a256, a256 + "b"}, "b\r", a256},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		options o;
		o.locale = c.locale;
		std::vector<std::string> args = {"-s", "-n"};
		args.insert(args.end(), c.args.begin(), c.args.end());
		args.insert(args.end(), c.words.begin(), c.words.end());
		start(args, o);
		ASSERT_TRUE(wait_until([](const toy_terminal &t) {
			return !t.cells.empty();
		}));
		ASSERT_NO_FATAL_FAILURE(type(c.keys));
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.result + "\n");
	}
}

// A search wider than the status row's room is cut before the position,
// with one blank between the two, and the position stays whole.
TEST_F(MenuNotice, LongSearchLeavesAGapBeforeThePosition)
{
	const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
	const struct {
		std::string keys;
		const char *row;
	} cases[] = {
		// "1/1" at 16: the search in 15 columns, cut with ">".
		{"/" + alphabet, "/abcdefghijklm> 1/1 "},
		{"/" + alphabet + "?", "/abcdefgh> no match "},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.keys);
		TearDown();
		start({alphabet + "!", "b"}, {"menutest", 3, 20, true});
		ASSERT_TRUE(wait_until([](const toy_terminal &t) {
			return t.text_at(0, 1) == "b";
		}));
		ASSERT_NO_FATAL_FAILURE(type_until(c.keys, [&](const toy_terminal &t) {
			return status_row(t, 3, 20) == c.row;
		})) << testing::PrintToString(status_row(term, 3, 20));
		ASSERT_EQ(write(master, "\x1b\x1b", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
	}
}

// In UTF-8 a search for U+0080 finds that character, not a stray 0x80
// byte, and a search for the byte finds the byte alone.
TEST_F(MenuNotice, C1SearchAgainstAStrayByte)
{
	const std::string stray = "a\x80" "b", c1 = "a\xc2\x80" "b";
	const struct {
		const char *name;
		std::string query;
		std::string result;
	} cases[] = {
		{"U+0080", "\xc2\x80", c1},
		{"the byte 0x80", "\x80", stray},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		options o;
		o.locale = "C.UTF-8";
		start({"-s", "-n", "-q", c.query, stray, c1, "x"}, o);
		ASSERT_TRUE(wait_until([](const toy_terminal &t) {
			return status_row(t, 24, 80).substr(76) == "1/1 ";
		})) << testing::PrintToString(status_row(term, 24, 80));
		ASSERT_EQ(write(master, "\r", 1), 1);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.result + "\n");
	}
}

}  // namespace
