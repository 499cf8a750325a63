// The menu on the terminals and in the modes its users run it in: the
// terminal's input flags as a shell's key binding leaves them, a window
// it shares with the shell (inline), any TERM, the mouse, the search
// line's line keys and bytes that are no characters. The real program in
// a pseudo-terminal, exact bytes and statuses, as in menu_pty_test.cpp.
#include "pty_harness.h"

namespace {

class MenuTerm : public MenuPty {
protected:
	// Answers the menu's request for the place of the cursor, the first
	// after byte from of the drawing, from where the toy terminal's
	// cursor is then; returns where the request ended.
	size_t answer_cursor(size_t from)
	{
		size_t at;

		EXPECT_TRUE(wait_for(TEST_U7, from)) << "the menu did not ask";
		at = screen.find(TEST_U7, from);
		if (at == std::string::npos)
			return screen.size();
		std::string a = "\x1b[" + std::to_string(term.y + 1) + ";" +
				std::to_string(term.x + 1) + "R";
		EXPECT_EQ(write(master, a.data(), a.size()), (ssize_t)a.size());
		return at + strlen(TEST_U7);
	}

	// Starts the menu below what a shell showed: the toy terminal,
	// whose rows are known, plays above first; the menu's request for
	// the cursor is answered.
	void start_inline(const std::vector<std::string> &args, options o,
			  const std::string &above)
	{
		term.lines = o.rows;
		term.play(above);
		start(args, o);
		answer_cursor(0);
	}

	// The text of row y as the toy terminal shows it, blank cells as
	// blanks, without the blanks at its end.
	std::string row(int y) const
	{
		std::string r;

		for (const auto &c : term.cells)
			if (c.first.second == y) {
				r.resize((size_t)c.first.first, ' ');
				r += c.second.c;
			}
		return r;
	}

	// Every row of the window, one a line.
	std::string rows(int count) const
	{
		std::string all;

		for (int y = 0; y < count; y++)
			all += row(y) + "\n";
		return all;
	}
};

// Enter is CR or LF, whatever the terminal turns the one into: a
// readline key binding runs the menu with -icrnl, so CR comes as CR;
// igncr would drop it and inlcr swap it, unless the menu takes the
// bytes as they come. In the list and on the search line alike.
TEST_F(MenuTerm, EnterIsCrOrLfWhateverTheInputFlags)
{
	const struct {
		const char *name;
		tcflag_t set;
		tcflag_t clear;
	} flags[] = {
		{"icrnl", ICRNL, INLCR | IGNCR},
		{"-icrnl", 0, ICRNL | INLCR | IGNCR},
		{"inlcr", INLCR, ICRNL | IGNCR},
		{"icrnl inlcr", ICRNL | INLCR, IGNCR},
		{"igncr", IGNCR, ICRNL | INLCR},
	};
	// The keys typed: before, Enter, between, and Enter when between
	// is not empty.
	const struct {
		std::vector<std::string> options;
		std::string before;
		std::string between;
		std::string result;
	} places[] = {
		{{"-n"}, "  ", "", "a\nbb\n"},           // the list
		{{"-s", "-n"}, "/bb", "", "bb\n"},       // the search line picks
		{{"-n"}, "/c", " ", "c\n"},              // it closes; then the list
	};
	for (const auto &f : flags)
		for (const char *enter : {"\r", "\n"})
			for (const auto &p : places) {
				SCOPED_TRACE(std::string(f.name) + " " +
					     testing::PrintToString(enter) + " " +
					     testing::PrintToString(p.options) +
					     " " + testing::PrintToString(p.before));
				TearDown();
				options o;
				o.iflag_set = f.set;
				o.iflag_clear = f.clear;
				std::vector<std::string> args = p.options;
				for (const char *w : {"a", "bb", "c"})
					args.push_back(w);
				start(args, o);
				ASSERT_TRUE(wait_for(layout_end("c", 0, 0, "a")));
				std::string keys = p.before + enter;
				if (!p.between.empty())
					keys += p.between + enter;
				ASSERT_EQ(write(master, keys.data(), keys.size()),
					  (ssize_t)keys.size());
				finish();
				EXPECT_EQ(status, 0);
				EXPECT_EQ(result, p.result);
				expect_settings_given_back();
			}
}

// ---- inline mode ----

// What a shell showed before the menu: two lines and a prompt, the
// cursor after it, on row 2.
const std::string shell_lines = "l1\r\nl2\r\n$ ";

// --height=4 draws in the 4 rows below the cursor's line, never on the
// alternate screen and never clearing the screen; every way out clears
// those rows alone and puts the cursor back after the prompt, so what
// the terminal showed above stays. The entry has an alternate screen,
// which inline mode leaves alone.
TEST_F(MenuTerm, InlineDrawsBelowTheCursorAndEveryWayOutPutsItBack)
{
	const struct {
		const char *name;
		const char *key; // nullptr: SIGTERM
		int status;
		const char *result;
	} ways[] = {
		{"Enter", " \r", 0, "a\n"},
		{"Escape", "\x1b", 0, ""},
		{"Ctrl-C", "\x03", 130, ""},
		{"SIGTERM", nullptr, 128 + SIGTERM, ""},
	};
	for (const auto &w : ways) {
		SCOPED_TRACE(w.name);
		TearDown();
		options o;
		o.term = "menutest-alt";
		o.rows = 10;
		o.cols = 40;
		start_inline({"--height=4", "-n", "a", "b", "c", "d", "e", "f"}, o,
			     shell_lines);
		// Four rows from row 3: two columns of four words.
		ASSERT_TRUE(wait_until([&](const toy_terminal &) {
			return rows(10) == "l1\nl2\n$ \na     e\nb     f\nc\nd\n\n\n\n";
		})) << rows(10);
		EXPECT_EQ(placements(screen)["a"], std::make_pair(0, 3));
		size_t drawn = screen.size();
		if (w.key)
			ASSERT_NO_FATAL_FAILURE(type(w.key));
		else
			kill(pid, SIGTERM);
		finish();
		EXPECT_EQ(status, w.status);
		EXPECT_EQ(result, w.result);
		EXPECT_TRUE(term.ok) << term.error;
		EXPECT_EQ(rows(10), "l1\nl2\n$ \n\n\n\n\n\n\n\n");
		EXPECT_EQ(std::make_pair(term.x, term.y), std::make_pair(2, 2));
		// The four rows, each cleared (the entry has no cursor down:
		// a line end), then the cursor back.
		std::string leave = cup(0, 3) + TEST_CE;
		for (int y = 4; y < 7; y++)
			leave += std::string("\n") + TEST_CE;
		leave += cup(2, 2);
		EXPECT_NE(screen.find(leave, drawn), std::string::npos);
		EXPECT_EQ(screen.find(CLEAR), std::string::npos);
		EXPECT_EQ(screen.find("\x1b[?1049"), std::string::npos);
		expect_settings_given_back();
	}
}

// Ctrl-Z gives the rows back as any way out does; after fg the menu
// takes rows below wherever the shell left the cursor, and draws
// again, selections kept.
TEST_F(MenuTerm, InlineStopsAndTakesNewRowsOnContinue)
{
	options o;
	o.job = true;
	o.rows = 12;
	o.cols = 40;
	start_inline({"--height=3", "-n", "a", "b"}, o, shell_lines);
	ASSERT_TRUE(wait_until([&](const toy_terminal &) {
		return row(3) == "a" && row(4) == "b";
	})) << rows(12);
	ASSERT_NO_FATAL_FAILURE(type(" "));
	size_t drawn = screen.size();
	ASSERT_EQ(write(master, "\x1a", 1), 1);
	ASSERT_TRUE(wait_state('T')) << "the menu did not stop";
	ASSERT_TRUE(wait_for(cup(2, 2), drawn));
	EXPECT_EQ(rows(12), "l1\nl2\n$ \n" + repeat("\n", 9));
	expect_settings_given_back();

	// The shell tells of the stop and takes fg.
	term.play("\r\n[1]+ Stopped\r\n$ fg\r\nmenu\r\n");
	drawn = screen.size();
	kill(menu, SIGCONT);
	answer_cursor(drawn);
	ASSERT_TRUE(wait_until([&](const toy_terminal &t) {
		auto a = t.cells.find({0, 7});
		return row(7) == "a" && row(8) == "b" && a->second.standout;
	})) << rows(12);
	ASSERT_NO_FATAL_FAILURE(type("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a\n");
	EXPECT_EQ(rows(12), "l1\nl2\n$ \n[1]+ Stopped\n$ fg\nmenu\n" +
				    repeat("\n", 6));
	EXPECT_EQ(std::make_pair(term.x, term.y), std::make_pair(0, 6));
}

// Rows that would pass the window's bottom: the terminal scrolls up by
// as many lines (line ends on its last row), the prompt with it, and the
// cursor goes back to the prompt where it is then. N% is that share of
// the window's rows; a window with fewer rows than asked gives them
// all, the prompt scrolled off, and the cursor goes to the top.
TEST_F(MenuTerm, InlineScrollsAndTakesWhatTheWindowHas)
{
	std::string above;
	for (int i = 1; i <= 7; i++)
		above += "l" + std::to_string(i) + "\r\n";
	above += "$ "; // row 7 of 10
	const struct {
		const char *height;
		int rows;  // the menu's
		int top;   // its first row once scrolled
	} cases[] = {
		{"--height=4", 4, 6},   // three lines scrolled
		{"--height=2", 2, 8},   // none
		{"--height=50%", 5, 5}, // 5 of 10
		{"--height=25%", 2, 8}, // 2.5, down to 2
		{"--height=30", 10, 0}, // all ten, the prompt off the top
		{"--height=100%", 10, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.height);
		TearDown();
		options o;
		o.rows = 10;
		o.cols = 40;
		std::vector<std::string> args = {c.height, "-n"};
		for (int i = 0; i < 60; i++)
			args.push_back("w" + std::to_string(i));
		start_inline(args, o, above);
		// The words fill the rows but the status row, from the top.
		ASSERT_TRUE(wait_until([&](const toy_terminal &) {
			return row(c.top).substr(0, 2) == "w0";
		})) << rows(10);
		ASSERT_TRUE(wait_until([&](const toy_terminal &) {
			return row(c.top + c.rows - 1).find("/60") != std::string::npos;
		})) << rows(10);
		if (c.rows > 1) {
			std::string last = row(c.top + c.rows - 2);
			EXPECT_EQ(last.substr(0, last.find(' ')),
				  "w" + std::to_string(c.rows - 2));
		}
		size_t drawn = screen.size();
		ASSERT_NO_FATAL_FAILURE(type("\x1b"));
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(term.ok) << term.error;
		// What was above stays, scrolled as far as the rows needed.
		int scrolled = 7 - (c.top - 1);
		std::string expect;
		for (int y = 0; y < 10; y++) {
			int line = y + scrolled; // the line of above shown there
			if (y < c.top)
				expect += line < 7 ? "l" + std::to_string(line + 1)
					: line == 7 ? "$ " : "";
			expect += "\n";
		}
		EXPECT_EQ(rows(10), expect);
		EXPECT_EQ(std::make_pair(term.x, term.y),
			  c.top > 0 ? std::make_pair(2, c.top - 1)
				    : std::make_pair(0, 0));
		EXPECT_EQ(screen.find(CLEAR, drawn), std::string::npos);
	}
}

// A resize: the menu asks where the cursor is, since a terminal may have
// moved the lines (as one that pushes the top lines off when it
// shrinks), and takes its rows there, as many as the window gives;
// the way out clears them and puts the cursor back on the prompt.
TEST_F(MenuTerm, InlineFollowsAResize)
{
	const struct {
		const char *name;
		int rows;     // the window's after the resize
		int pushed;   // lines the terminal pushed off the top
		std::string shown; // the window after the way out
		std::pair<int, int> cursor;
	} cases[] = {
		{"taller", 14, 0, "l1\nl2\n$ \n" + repeat("\n", 11), {2, 2}},
		{"shorter, the rows scroll", 6, 0, "l2\n$ \n" + repeat("\n", 4),
		 {2, 1}},
		{"shorter, lines pushed off", 8, 2, "$ \n" + repeat("\n", 7),
		 {2, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		options o;
		o.rows = 10;
		o.cols = 40;
		start_inline({"--height=4", "-n", "a", "b", "c", "d", "e", "f"}, o,
			     shell_lines);
		ASSERT_TRUE(wait_until([&](const toy_terminal &) {
			return row(6) == "d";
		})) << rows(10);
		size_t drawn = screen.size();
		struct winsize ws = {(unsigned short)c.rows, 40, 0, 0};
		term.lines = c.rows;
		for (int i = 0; i < c.pushed; i++)
			term.scroll_up();
		if (c.pushed)
			term.y -= c.pushed;
		ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
		size_t asked = answer_cursor(drawn);
		int top = c.cursor.second + 1;
		ASSERT_TRUE(wait_for(cup(0, top) + US + "a", asked));
		ASSERT_TRUE(wait_until([&](const toy_terminal &) {
			return row(top) == "a     e" && row(top + 3) == "d";
		})) << rows(c.rows);
		ASSERT_NO_FATAL_FAILURE(type("\x1b"));
		finish();
		EXPECT_TRUE(term.ok) << term.error;
		EXPECT_EQ(rows(c.rows), c.shown);
		EXPECT_EQ(std::make_pair(term.x, term.y), c.cursor);
	}
}

// Keys that come in the same read as the terminal's answer after a
// resize still count.
TEST_F(MenuTerm, InlineKeysWithTheAnswerCount)
{
	options o;
	o.rows = 10;
	o.cols = 40;
	start_inline({"--height=4", "-n", "a", "b"}, o, shell_lines);
	ASSERT_TRUE(wait_for(cup(0, 3) + US + "a"));
	size_t drawn = screen.size();
	struct winsize ws = {12, 40, 0, 0};
	term.lines = 12;
	ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
	ASSERT_TRUE(wait_for(TEST_U7, drawn));
	std::string a = "\x1b[" + std::to_string(term.y + 1) + ";" +
			std::to_string(term.x + 1) + "R \r";
	ASSERT_EQ(write(master, a.data(), a.size()), (ssize_t)a.size());
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a\n");
}

// A terminal that does not tell where its cursor is: the menu waits a
// second at most, then takes the rows at the bottom, as if the cursor
// were on the last row, and says nothing.
TEST_F(MenuTerm, InlineWithoutAnAnswerTakesTheBottomRows)
{
	options o;
	o.rows = 10;
	o.cols = 40;
	term.lines = o.rows;
	start({"--height=3", "a", "b"}, o);
	ASSERT_TRUE(wait_for(TEST_U7));
	ASSERT_TRUE(wait_until([&](const toy_terminal &) {
		return row(7) == "a" && row(8) == "b";
	})) << rows(10);
	ASSERT_NO_FATAL_FAILURE(type("\x1b"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(errors, "");
	EXPECT_EQ(rows(10), repeat("\n", 10));
	EXPECT_EQ(std::make_pair(term.x, term.y), std::make_pair(0, 6));
}

}  // namespace
