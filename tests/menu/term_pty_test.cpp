// The menu on the terminals and in the modes its users run it in: the
// terminal's input flags as a shell's key binding leaves them, a window
// it shares with the shell (inline), any TERM, the mouse, the search
// line's line keys and bytes that are no characters. The real program in
// a pseudo-terminal, exact bytes and statuses, as in menu_pty_test.cpp.
#include "pty_harness.h"

#include "menu.h"

namespace {

// What a shell showed before the menu: two lines and a prompt, the
// cursor after it, on row 2.
const std::string shell_lines = "l1\r\nl2\r\n$ ";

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

	// The words a and b inline in 3 rows of a 12x40 window below
	// shell_lines (as a job of a stand-in shell with job), drawn.
	void start_a_b(bool job)
	{
		options o;
		o.job = job;
		o.rows = 12;
		o.cols = 40;
		start_inline({"--height=3", "-n", "a", "b"}, o, shell_lines);
		ASSERT_TRUE(wait_until([&](const toy_terminal &) {
			return row(3) == "a" && row(4) == "b";
		})) << rows(12);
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

// ---- any terminal ----

// TERM unset, empty, dumb or naming no entry: the menu runs on a
// built-in ANSI set that a vt100 understands (no alternate screen), and
// says nothing about it. Whole screen and inline alike.
TEST_F(MenuTerm, AnyTermRunsOnTheBuiltInSet)
{
	const std::string ANSI_CLEAR = "\x1b[H\x1b[J";
	const std::string ANSI_PLAIN = "\x1b[m";
	const char *terms[] = {nullptr, "", "dumb", "no-such-terminal"};
	for (const char *t : terms) {
		for (bool in_rows : {false, true}) {
			SCOPED_TRACE(std::string(t ? t : "TERM unset") +
				     (in_rows ? " inline" : ""));
			TearDown();
			options o;
			o.term = t;
			o.rows = 10;
			std::vector<std::string> args = {"-n", "a", "b"};
			if (in_rows)
				args.insert(args.begin(), "--height=3");
			start(args, o);
			size_t drawn = 0;
			if (in_rows) {
				ASSERT_TRUE(wait_for("\x1b[?25l\x1b[6n"));
				ASSERT_EQ(write(master, "\x1b[2;5R", 6), 6);
				// Rows 2 to 4, cleared one by one.
				ASSERT_TRUE(wait_for(cup(0, 2) + "\x1b[K" + "\n" +
						     "\x1b[K\n\x1b[K"));
			} else {
				ASSERT_TRUE(wait_for("\x1b[?25l" + ANSI_CLEAR));
				EXPECT_EQ(screen.find("\x1b[?25l" + ANSI_CLEAR), 0u);
			}
			int top = in_rows ? 2 : 0;
			ASSERT_TRUE(wait_for(cup(0, top) + "a" + cup(0, top + 1) +
					     "b" + cup(0, top) + "\x1b[4ma" +
					     ANSI_PLAIN));
			drawn = screen.size();
			ASSERT_NO_FATAL_FAILURE(type(" \x1b[B "));
			ASSERT_NO_FATAL_FAILURE(type("\r"));
			finish();
			EXPECT_EQ(status, 0);
			EXPECT_EQ(result, "a\nb\n");
			EXPECT_EQ(errors, "");
			EXPECT_EQ(screen.find("Cap "), std::string::npos);
			EXPECT_EQ(screen.find("\x1b[?1049h"), std::string::npos);
			// The way out: the cursor shown, then the screen cleared,
			// or the rows cleared and the cursor back after the
			// answer's place (row 2, column 5 from 1).
			std::string out = in_rows
				? "\x1b[?25h" + cup(0, 2) + "\x1b[K\n\x1b[K\n\x1b[K" + cup(4, 1)
				: "\x1b[?25h" + ANSI_CLEAR;
			EXPECT_EQ(screen.substr(screen.size() - out.size()), out)
				<< testing::PrintToString(screen.substr(drawn));
			expect_settings_given_back();
		}
	}
}

// The library keeps its own contract: initialize_termcaps without an
// entry (or an entry without the capability) still ends the caller in
// get_cap, naming the capability on descriptor 1, status 1.
TEST(MenuLibrary, GetCapStillEndsACallerWithoutTheCapability)
{
	for (const char *t : {(const char *)nullptr, "no-such-terminal"}) {
		SCOPED_TRACE(t ? t : "TERM unset");
		int out[2];
		ASSERT_EQ(pipe(out), 0);
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			if (t)
				setenv("TERM", t, 1);
			else
				unsetenv("TERM");
			dup2(out[1], 1);
			initialize_termcaps();
			_exit(99);
		}
		close(out[1]);
		std::string said = drain(out[0]);
		close(out[0]);
		int st = reap(child);
		EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
		EXPECT_EQ(said, "Cap kl not found! \n");
	}
}

// ---- the mouse ----

// A press of the left button at column x, row y (from 0), as an SGR
// report; its release.
std::string click(int x, int y, int button = 0)
{
	return "\x1b[<" + std::to_string(button) + ";" + std::to_string(x + 1) +
	       ";" + std::to_string(y + 1) + "M";
}

std::string release(int x, int y)
{
	return "\x1b[<0;" + std::to_string(x + 1) + ";" + std::to_string(y + 1) +
	       "m";
}

// The same press as the older report: ESC [ M and three bytes of 32 +
// button, column and row from 1.
std::string x10_click(int x, int y)
{
	return std::string("\x1b[M") + (char)32 + (char)(33 + x) + (char)(33 + y);
}

// Where the entry has a mouse, reporting goes on with the menu and off on
// every way out, and while it is stopped; never with --no-mouse or on an
// entry without one.
TEST_F(MenuTerm, MouseReportingIsOnWhileTheMenuRuns)
{
	const struct {
		const char *name;
		const char *term;
		std::vector<std::string> options;
		const char *key; // nullptr: SIGTERM
		bool mouse;
	} cases[] = {
		{"Enter", "menutest-mouse", {}, "\r", true},
		{"Escape", "menutest-mouse", {}, "\x1b", true},
		{"Ctrl-C", "menutest-mouse", {}, "\x03", true},
		{"SIGTERM", "menutest-mouse", {}, nullptr, true},
		{"inline", "menutest-mouse", {"--height=3"}, "\x1b", true},
		{"--no-mouse", "menutest-mouse", {"--no-mouse"}, "\x1b", false},
		{"no mouse in the entry", "menutest", {}, "\x1b", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		options o;
		o.term = c.term;
		o.rows = 10;
		std::vector<std::string> args = c.options;
		args.push_back("a");
		args.push_back("b");
		if (c.options.size() && c.options[0] == "--height=3")
			start_inline(args, o, shell_lines);
		else
			start(args, o);
		ASSERT_TRUE(wait_until([&](const toy_terminal &) {
			return screen.find(US + "a") != std::string::npos;
		}));
		size_t on = screen.find(TEST_MOUSE_ON);
		if (c.mouse) {
			EXPECT_EQ(on, screen.find(CIVIS) + CIVIS.size());
		} else {
			EXPECT_EQ(on, std::string::npos);
		}
		size_t drawn = screen.size();
		if (c.key)
			ASSERT_NO_FATAL_FAILURE(type(c.key));
		else
			kill(pid, SIGTERM);
		finish();
		size_t off = screen.find(TEST_MOUSE_OFF, drawn);
		if (c.mouse) {
			EXPECT_NE(off, std::string::npos);
			EXPECT_GT(off, screen.rfind(CNORM));
		} else {
			EXPECT_EQ(screen.find("\x1b[?1000"), std::string::npos);
		}
		expect_settings_given_back();
	}
	// Stopped, the mouse is off; on again when the menu continues.
	TearDown();
	options o;
	o.term = "menutest-mouse";
	o.job = true;
	start({"a", "b"}, o);
	ASSERT_TRUE(wait_for(TEST_MOUSE_ON));
	size_t drawn = screen.size();
	kill(menu, SIGTSTP);
	ASSERT_TRUE(wait_state('T'));
	ASSERT_TRUE(wait_for(TEST_MOUSE_OFF, drawn));
	drawn = screen.size();
	kill(menu, SIGCONT);
	ASSERT_TRUE(wait_for(TEST_MOUSE_ON, drawn));
	ASSERT_NO_FATAL_FAILURE(type("\x1b"));
	finish();
	EXPECT_EQ(status, 0);
}

// Clicks and the wheel. A header on row 0, two rows of words, the status
// row; columns of one-letter words every 6 columns, four on the screen
// of 20: a b | c d | e f | g h, and i j | k l | m n off it. -s so that Enter writes
// the cursor's word; without it, what the clicks selected.
TEST_F(MenuTerm, ClicksMoveAndToggleAndTheWheelScrolls)
{
	const std::vector<std::string> words = {"a", "b", "c", "d", "e",
						"f", "g", "h", "i", "j",
						"k", "l", "m", "n"};
	const struct {
		const char *name;
		bool single;
		std::string keys;
		std::string result;
	} cases[] = {
		{"a click moves", true, click(6, 1) + "\r", "c\n"},
		{"on the cursor's word, -s picks", true,
		 click(6, 2) + release(6, 2) + click(6, 2), "d\n"},
		{"a second click toggles", false,
		 click(6, 1) + release(6, 1) + click(6, 1) + click(12, 2) +
			 click(12, 2) + click(12, 2) + click(0, 2) + click(0, 2) +
			 "\r",
		 "b\nc\n"},
		{"the first word, under the cursor at once", false,
		 click(0, 1) + "\r", "a\n"},
		{"the header, the status row, blank cells: nothing", true,
		 click(0, 0) + click(2, 3) + click(3, 1) + click(5, 2) +
			 click(19, 1) + "\r",
		 "a\n"},
		{"other buttons: nothing", true,
		 click(6, 1, 2) + click(6, 1, 1) + "\r", "a\n"},
		{"a modifier changes nothing", true, click(6, 1, 16) + "\r", "c\n"},
		{"the older report", true, x10_click(6, 2) + "\r", "d\n"},
		{"wheel down: a column on, the cursor along", true,
		 click(0, 1, 65) + "\r", "c\n"},
		{"wheel down twice, up once: the cursor stays", true,
		 click(0, 1, 65) + click(0, 1, 65) + click(0, 1, 64) + "\r",
		 "e\n"},
		{"wheel down at the end: nothing more", true,
		 repeat(click(0, 1, 65), 5) + "\r", "g\n"},
		{"wheel up at the start: nothing", true,
		 click(0, 1, 64) + "\x1b[B\r", "b\n"},
		{"after scrolling, a click on the new first column", true,
		 click(0, 1, 65) + click(0, 2) + "\r", "d\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		options o;
		o.term = "menutest-mouse";
		o.rows = 4;
		o.cols = 20;
		std::vector<std::string> args = {"-n", "--header=H"};
		if (c.single)
			args.push_back("-s");
		args.insert(args.end(), words.begin(), words.end());
		start(args, o);
		ASSERT_TRUE(wait_for(cup(0, 1) + US + "a"));
		ASSERT_EQ(write(master, c.keys.data(), c.keys.size()),
			  (ssize_t)c.keys.size());
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.result);
	}
}

// Inline, the rows count from the menu's first: a click there is on
// its first row of words; above them, on the shell's lines, nothing.
TEST_F(MenuTerm, ClicksInlineCountFromTheMenusRows)
{
	options o;
	o.term = "menutest-mouse";
	o.rows = 10;
	o.cols = 40;
	start_inline({"--height=3", "-s", "-n", "a", "b"}, o, shell_lines);
	ASSERT_TRUE(wait_for(cup(0, 3) + US + "a"));
	std::string keys = click(0, 1) + click(0, 2) + click(0, 4) + "\r";
	ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "b\n");
}

// ---- every byte visible ----

// In UTF-8 a byte that starts no valid character (a lone 0x9D in a file
// name, 0xFF, a sequence cut short) reaches the terminal as "\x9d",
// four columns that the layout counts, never raw; on the search line
// too. The output keeps every byte.
TEST_F(MenuTerm, UndecodableBytesAreDrawnInHexAndPickedWhole)
{
	const std::string input = "a\x9d.txt\nb\n\xff\xfe\nok\xc3\n";
	options o;
	o.locale = "C.UTF-8";
	o.input = input.c_str();
	o.rows = 3;
	start({"-n"}, o);
	// The widest word of the first column takes 9 columns: "a\x9d.txt".
	ASSERT_TRUE(wait_for(layout_end(cup(14, 0) + "ok\\xc3", 0, 0,
					"a\\x9d.txt")));
	auto at = placements(screen);
	EXPECT_EQ(at["b"], std::make_pair(0, 1));
	EXPECT_EQ(at["\\xff\\xfe"], std::make_pair(0, 2));
	ASSERT_NO_FATAL_FAILURE(type("\x01"));
	size_t typed = screen.size();
	ASSERT_NO_FATAL_FAILURE(type_until("/\xc3", [&](const toy_terminal &) {
		return screen.find("/\\xc3", typed) != std::string::npos;
	}));
	ASSERT_NO_FATAL_FAILURE(type("\x15\r\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, input);
	for (char raw : {'\x9d', '\xff', '\xfe', '\xc3'})
		EXPECT_EQ(screen.find(raw), std::string::npos) << (int)(unsigned char)raw;
}

// ---- the search line's line keys ----

// On the search line Ctrl-U clears the query and Ctrl-W deletes its last
// word (the blanks at its end, then the word), as readline does at the
// line's end; neither is searched for. Ctrl-A, Ctrl-D and Ctrl-T still
// act on the shown words there, and the arrows still close the line. In
// the list, Ctrl-U and Ctrl-W do nothing. Enter closes the line, a second
// Enter picks; Ctrl-A before it selects what the search shows.
TEST_F(MenuTerm, CtrlUAndCtrlWEditTheSearchLine)
{
	const std::vector<key_case> cases = {
		{{"-n"}, "/ab cd\x17\r\x01\r", "ab1\nab2 cd\n"},
		{{"-n"}, "/ab cd  \x17\r\x01\r", "ab1\nab2 cd\n"},
		{{"-n"}, "/ab cd\x17\x17\r\x01\r", "ab1\nab2 cd\ncd3\nzz\n"},
		{{"-n"}, "/ab cd\x17\x17\x17zz\r\x01\r", "zz\n"},
		{{"-n"}, "/ab cd\x15\r\x01\r", "ab1\nab2 cd\ncd3\nzz\n"},
		{{"-n"}, "/cd\x15" "ab\r\x01\r", "ab1\nab2 cd\n"},
		{{"-n"}, "/cd\x17zz\r\x01\r", "zz\n"},
		{{"-n"}, "/\x15\x17" "cd\r\x01\r", "ab2 cd\ncd3\n"},
		{{"-n"}, "/ab\x01\r\r", "ab1\nab2 cd\n"},
		{{"-n"}, "/ab\x01\x14\x1b[B\r", ""},
		{{"-n"}, "/ab\x01\x04\r\r", ""},
		{{"-n"}, "\x15\x17 \r", "ab1\n"},
		// The search cleared, "cd" finds both words again, the best
		// first: -s picks "cd3", where "cd" starts the word.
		{{"-s", "-n"}, "/zz\x15" "cd\r", "cd3\n"},
	};
	run_key_cases({"ab1", "ab2 cd", "cd3", "zz"}, cases);
}

// What the search line shows after Ctrl-W and Ctrl-U, and the words.
TEST_F(MenuTerm, CtrlWAndCtrlUDrawTheSearchLine)
{
	start({"ab1", "ab2 cd", "cd3", "zz"});
	ASSERT_TRUE(wait_for(layout_end("zz", 0, 0, "ab1")));
	ASSERT_NO_FATAL_FAILURE(type_until("/ab cd", [&](const toy_terminal &t) {
		return row(23).rfind("/ab cd ", 0) == 0 && row(0) == "ab2 cd" &&
		       t.text_at(0, 1).empty();
	})) << rows(24);
	ASSERT_NO_FATAL_FAILURE(type_until("\x17", [&](const toy_terminal &t) {
		return row(23).rfind("/ab  ", 0) == 0 && row(0) == "ab1" &&
		       row(1) == "ab2 cd" && t.text_at(0, 2).empty() &&
		       cursor_shown();
	})) << rows(24);
	ASSERT_NO_FATAL_FAILURE(type_until("\x15", [&](const toy_terminal &t) {
		return row(23).rfind("/ ", 0) == 0 && t.text_at(0, 2) == "cd3" &&
		       t.text_at(0, 3) == "zz" && cursor_shown();
	})) << rows(24);
	EXPECT_EQ(screen.find("^U"), std::string::npos);
	EXPECT_EQ(screen.find("^W"), std::string::npos);
}

// ---- inline mode ----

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
	ASSERT_NO_FATAL_FAILURE(start_a_b(true));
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

// A continue that follows no stop (zsh continues the jobs of a key
// binding just after they start, twice) leaves the rows where they are:
// drawn again in place, never taken again below the cursor, which is
// within them; the way out still puts the cursor back on the prompt.
TEST_F(MenuTerm, InlineContinueWithoutAStopKeepsTheRows)
{
	ASSERT_NO_FATAL_FAILURE(start_a_b(false));
	for (int i = 0; i < 2; i++) {
		size_t drawn = screen.size();

		kill(menu, SIGCONT);
		// A terminal that moved the lines would say so in its answer.
		if (wait_for(TEST_U7, drawn))
			answer_cursor(drawn);
	}
	ASSERT_NO_FATAL_FAILURE(type(" "));
	ASSERT_TRUE(wait_until([&](const toy_terminal &t) {
		auto a = t.cells.find({0, 3});
		return a != t.cells.end() && a->second.standout;
	})) << rows(12);
	EXPECT_EQ(row(3), "a");
	EXPECT_EQ(row(4), "b");
	EXPECT_EQ(row(6), "");
	ASSERT_NO_FATAL_FAILURE(type("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a\n");
	EXPECT_EQ(rows(12), "l1\nl2\n$ \n" + repeat("\n", 9));
	EXPECT_EQ(std::make_pair(term.x, term.y), std::make_pair(2, 2));
}

// Rows that would pass the window's bottom: the terminal scrolls up by
// as many lines (line ends on its last row), the prompt with it, and the
// cursor goes back to the prompt where it is then. N% is that share of
// the window's rows; a window with fewer rows than asked gives all but
// the prompt's line, which stays on the top row with the cursor back on
// it.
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
		{"--height=30", 9, 1}, // all but the prompt's line
		{"--height=100%", 9, 1},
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
