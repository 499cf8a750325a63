// The real `menu` program in a pseudo-terminal: the test is the user at
// the keyboard, reading what the program draws on the master side and
// what it writes on its standard output, a pipe.
//
// A key's effect is awaited before the next key is typed, except where
// several keys are written at once on purpose. Nothing is taken as done
// because the menu has been quiet for a while: a test waits, within a
// bound, for the bytes or the screen that must come, for the menu to
// have read the keys typed (its read count in /proc), or for its end.
// What the screen shows is played as the bytes come, so a drawing cut
// in the middle of a sequence is simply not finished yet.
#include "pty_harness.h"

namespace {

TEST_F(MenuPty, LaysOutTheExampleAndEscapeLeavesNothing)
{
	start({"a", "bb", "c", "dddd", "e"}, {"menutest", 3, 80, true});
	ASSERT_TRUE(wait_for(cup(7, 1) + "e"));

	struct termios during;
	ASSERT_EQ(tcgetattr(slave, &during), 0);
	EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
	// A read returns with the first byte: the wait for the rest of an
	// escape sequence is the menu's alone, not the terminal's as well.
	EXPECT_EQ(during.c_cc[VMIN], 1);
	EXPECT_EQ(during.c_cc[VTIME], 0);
	// The keys' bytes come as the terminal sends them: CR stays CR.
	EXPECT_EQ(during.c_iflag,
		  before.c_iflag & ~(tcflag_t)(ICRNL | INLCR | IGNCR));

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

TEST_F(MenuPty, UnboundControlKeyIsIgnoredAndASelectionTogglesOff)
{
	start({"a", "bb", "c"});
	ASSERT_TRUE(wait_for(cup(0, 2) + "c"));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\x02"));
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

// One row cannot hold a row of words and the status row under it.
TEST_F(MenuPty, TooSmallWindowRecoversAfterResize)
{
	start({"alpha", "beta", "gamma", "delta"}, {"menutest", 1, 10, true});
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
	// The layout ends with the last element, then the cursor element.
	std::string end = cup(0, 4) + "e" + cup(0, 3) + US + SO + "dddd";
	ASSERT_TRUE(wait_for(end, from));
	size_t second = screen.find(end, from) + end.size();

	// What the screen shows once the layout is done; a busy machine may
	// have more output on its way, cut anywhere.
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
	// An entry without a capability the menu needs; a TERM that names no
	// screen runs on the built-in set (term_pty_test.cpp).
	const std::pair<const char *, const char *> cases[] = {
		{"menutest-nocl", "Cap cl not found! \n"},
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

// One read can hold several keys (a held arrow key, fast typing, a
// paste): each write below reaches the menu at once, and every key in it
// counts, in order, unknown sequences among them skipped one by one.
// Columns of 3: a b c at column 0, d e f at 6.
TEST_F(MenuPty, SeveralKeysInOneWriteAreTakenInOrder)
{
	start({"a", "b", "c", "d", "e", "f"}, {"menutest", 3, 80, true});
	ASSERT_TRUE(wait_for(cup(6, 2) + "f"));
	const std::pair<const char *, std::string> writes[] = {
		{"\x1b[B\x1b[B", cup(0, 2) + US + "c"},
		{"  ", cup(6, 1) + US + "e"},
		{"\x1b[1;5B\x1bx\x1bOP\x02 \x1b[A", cup(6, 1) + US + SO + "e"},
		{"\x1b[D\x1b[D\x1b[C", cup(6, 1) + US + SO + "e"},
		{"\x1b[\x1b[A\x1b[A\x1b[A", cup(0, 1) + US + "b"},
	};
	for (const auto &w : writes)
		ASSERT_NO_FATAL_FAILURE(key(w.first, w.second));
	// Enter in the same write as the keys before it.
	const std::string last = " \x1b[B\r";
	ASSERT_EQ(write(master, last.data(), last.size()), (ssize_t)last.size());
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "b c d e \n");
	expect_settings_given_back();
}

// Strings longer than any fixed area: each works whole, on the way in and
// on both ways out.
TEST_F(MenuPty, LongCapabilityStringsWorkWhole)
{
	for (int sig : {0, SIGTERM}) {
		SCOPED_TRACE(sig ? "SIGTERM" : "Enter");
		TearDown();
		options o;
		o.term = "menutest-long";
		start({"a", "b", "c"}, o);
		ASSERT_TRUE(wait_for(LONG_VI));
		ASSERT_TRUE(wait_for(LONG_HOME + cup(0, 2) + "c" + LONG_HOME));
		ASSERT_NO_FATAL_FAILURE(
			key("\x1b[B", LONG_HOME + cup(0, 1) + LONG_US + "b"));
		ASSERT_NO_FATAL_FAILURE(key(
			" ", LONG_HOME + cup(0, 2) + LONG_US + "c" + LONG_SE));
		ASSERT_NO_FATAL_FAILURE(key("\x1b[A", LONG_HOME + cup(0, 1) + LONG_US +
						       LONG_SO + "b" + LONG_SE +
						       LONG_UE));
		size_t drawn = screen.size();
		if (sig) {
			kill(pid, sig);
		} else {
			ASSERT_EQ(write(master, "\r", 1), 1);
		}
		finish();
		EXPECT_EQ(status, sig ? 128 + sig : 0);
		EXPECT_EQ(result, sig ? "" : "b \n");
		std::string end = (sig ? LONG_SE + LONG_UE : "") + LONG_VE + LONG_CL;
		EXPECT_EQ(screen.substr(drawn), end);
		expect_settings_given_back();
	}
}

// A word's control bytes are drawn in caret notation and laid out by what
// is drawn; the result holds the word's own bytes. One row: each word in a
// column of its own, 5 columns after the one before.
TEST_F(MenuPty, ControlBytesInWordsAreDrawnInCaretNotation)
{
	const struct {
		const char *word;
		const char *drawn;
	} words[] = {
		{"a\x1b[2Jb", "a^[[2Jb"}, {"line\nbreak", "line^Jbreak"},
		{"cr\rx", "cr^Mx"},       {"del\x7f", "del^?"},
		{"tab\t", "tab^I"},       {"\x01\x1f", "^A^_"},
	};
	std::vector<std::string> args;
	std::string picked;
	for (const auto &w : words) {
		args.push_back(w.word);
		picked += std::string(w.word) + " ";
	}
	start(args, {"menutest", 1, 80, true});
	ASSERT_TRUE(wait_for(cup(58, 0) + layout_end("^A^_", 0, 0, "a^[[2Jb")));

	toy_terminal s;
	s.play(screen);
	ASSERT_TRUE(s.ok) << s.error;
	int x = 0;
	size_t cells = 0;
	for (const auto &w : words) {
		SCOPED_TRACE(w.drawn);
		EXPECT_EQ(s.text_at(x, 0), w.drawn);
		x += (int)strlen(w.drawn) + 5;
		cells += strlen(w.drawn);
	}
	EXPECT_EQ(s.cells.size(), cells) << "stray text on the screen";

	const std::string keys = "      \r";
	ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, picked + "\n");
}

// A C1 control reaches the terminal in notation under either locale,
// and the picked word keeps its bytes: in UTF-8 the characters
// U+0080-U+009F, elsewhere the bytes 0x80-0x9F.
TEST_F(MenuPty, C1ControlsAreDrawnInNotation)
{
	const struct {
		const char *locale;
		std::string word;
		std::string drawn;
	} cases[] = {
		{"C.UTF-8", "a\xc2\x9b" "2J\xc2\x9d" "0;x", "aM-^[2JM-^]0;x"},
		{"C", "a\x9b" "2J\x9d" "0;x", "aM-^[2JM-^]0;x"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.locale);
		TearDown();
		options o;
		o.locale = c.locale;
		start({c.word, "b"}, o);
		ASSERT_TRUE(wait_for(layout_end("b", 0, 0, c.drawn)));
		EXPECT_EQ(screen.find('\x9b'), std::string::npos);
		EXPECT_EQ(screen.find('\x9d'), std::string::npos);
		ASSERT_EQ(write(master, " \r", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.word + " \n");
	}
}

// The picked words cannot be written: the menu says so and fails, with the
// terminal given back all the same.
TEST_F(MenuPty, UnwritableResultFails)
{
	const struct {
		const char *keys;
		int status;
		const char *says;
	} cases[] = {
		{" \r", 1, "menu: cannot write the picked words\n"},
		{"\r", 1, "menu: cannot write the picked words\n"},
		{"\x1b", 0, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.keys));
		TearDown();
		options o;
		o.output = "/dev/full";
		start({"a", "b"}, o);
		ASSERT_TRUE(wait_for(cup(0, 1) + "b"));
		size_t drawn = screen.size();
		ASSERT_EQ(write(master, c.keys, strlen(c.keys)),
			  (ssize_t)strlen(c.keys));
		finish();
		EXPECT_EQ(status, c.status);
		EXPECT_EQ(errors, c.says);
		EXPECT_NE(screen.find(CNORM + CLEAR, drawn), std::string::npos);
		expect_settings_given_back();
	}
}

// A signal that comes once the terminal is given back, while the picked
// words are being written or after, ends the menu without a byte more on
// standard output or on the terminal.
TEST_F(MenuPty, SignalAfterEnterLeavesOnlyThePickedWords)
{
	std::vector<std::string> words;
	std::string line;
	for (int i = 0; i < 40; i++) {
		words.push_back(std::to_string(i) + std::string(100, 'w'));
		line += words.back() + " ";
	}
	line += "\n";
	for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
		SCOPED_TRACE(strsignal(sig));
		TearDown();
		start(words, {"menutest", 50, 200, true});
		ASSERT_TRUE(wait_for(cup(0, 39) + words[39]));
		// One key at a time: this is about the signal alone.
		for (int i = 0; i + 1 < 40; i++)
			ASSERT_NO_FATAL_FAILURE(
				key(" ", cup(0, i + 1) + US + words[i + 1]));
		ASSERT_NO_FATAL_FAILURE(
			key(" ", cup(0, 39) + US + SO + words[39] + ENDS));
		size_t drawn = screen.size();
		ASSERT_EQ(write(master, "\r", 1), 1);
		// The first byte of the result: the terminal is given back.
		struct pollfd p = {result_fd, POLLIN, 0};
		ASSERT_EQ(poll(&p, 1, (int)patience.count()), 1);
		char first;
		ASSERT_EQ(read(result_fd, &first, 1), 1);
		kill(pid, sig);
		finish();
		result = first + result;
		EXPECT_TRUE(status == 0 || status == 128 + sig) << status;
		EXPECT_EQ(line.compare(0, result.size(), result), 0)
			<< "standard output: " << testing::PrintToString(result);
		EXPECT_EQ(screen.substr(drawn), CNORM + CLEAR);
		expect_settings_given_back();
	}
}

// kill -TSTP: the shell gets its terminal back while the menu is stopped;
// on SIGCONT the menu takes it again, draws itself afresh, and the keys
// work as before.
TEST_F(MenuPty, StopGivesTheTerminalBackAndContinueTakesItAgain)
{
	options o;
	o.job = true;
	start({"a", "b", "c"}, o);
	ASSERT_TRUE(wait_for(cup(0, 2) + "c"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[B", cup(0, 1) + US + "b"));

	size_t drawn = screen.size();
	kill(menu, SIGTSTP);
	ASSERT_TRUE(wait_state('T')) << "the menu did not stop";
	ASSERT_TRUE(wait_for(CNORM, drawn)) << "the cursor stays hidden";
	expect_settings_given_back();

	drawn = screen.size();
	kill(menu, SIGCONT);
	ASSERT_TRUE(wait_for(CIVIS, drawn));
	ASSERT_TRUE(wait_for(cup(0, 2) + "c", drawn));
	ASSERT_TRUE(wait_for(cup(0, 1) + US + "b", drawn));
	struct termios during;
	ASSERT_EQ(tcgetattr(slave, &during), 0);
	EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);

	ASSERT_NO_FATAL_FAILURE(key(" ", cup(0, 2) + US + "c"));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[A", cup(0, 1) + US + SO + "b"));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "b \n");
	expect_settings_given_back();
}

// No shell to continue it (the menu leads a session of its own, as under
// setsid): the stop is dropped, and the menu keeps the terminal, drawn
// afresh.
TEST_F(MenuPty, StopWithoutAShellLeavesTheMenuWorking)
{
	start({"a", "b", "c"});
	ASSERT_TRUE(wait_for(cup(0, 2) + "c"));
	size_t drawn = screen.size();
	kill(menu, SIGTSTP);
	ASSERT_TRUE(wait_for(CNORM, drawn));
	ASSERT_TRUE(wait_for(CIVIS, drawn));
	ASSERT_TRUE(wait_for(layout_end("c", 0, 0, "a"), drawn));
	struct termios during;
	ASSERT_EQ(tcgetattr(slave, &during), 0);
	EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
	ASSERT_NO_FATAL_FAILURE(key(" ", cup(0, 1) + US + "b"));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a \n");
	expect_settings_given_back();
}

// Standard input a pipe: with no word on the command line the words are
// its lines (empty ones skipped, the last one without a line end
// counted); either way the keys come from the controlling terminal.
TEST_F(MenuPty, WordsFromAPipeKeysFromTheTerminal)
{
	const struct {
		std::vector<std::string> args;
		const char *input;
		std::vector<std::string> shown;
	} cases[] = {
		{{}, "alpha\n\nbeta\n\n\ngamma", {"alpha", "beta", "gamma"}},
		{{}, "one two\n", {"one two"}},
		{{"x", "y"}, "not words\n", {"x", "y"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.input);
		TearDown();
		options o;
		o.input = c.input;
		start(c.args, o);
		size_t n = c.shown.size();
		ASSERT_TRUE(wait_for(cup(0, (int)n - 1) +
				     layout_end(c.shown[n - 1], 0, 0, c.shown[0])));
		std::map<std::string, std::pair<int, int>> expected;
		for (size_t i = 0; i < n; i++)
			expected[c.shown[i]] = {0, (int)i};
		EXPECT_EQ(placements(screen), expected);
		// The last word, picked.
		std::string keys = repeat("\x1b[B", (int)n - 1) + " \r";
		ASSERT_EQ(write(master, keys.data(), keys.size()),
			  (ssize_t)keys.size());
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.shown[n - 1] + " \n");
		EXPECT_EQ(errors, "");
		expect_settings_given_back();
	}
}

// Words are laid out by the columns they take on the screen under the
// user's locale: "ééééé漢山" takes 9 in UTF-8, and its 16 bytes elsewhere
// (none of them a C1 control).
TEST_F(MenuPty, WidthsFollowTheLocale)
{
	const std::string wide = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
				 "\xe6\xbc\xa2\xe5\xb1\xb1";
	const struct {
		const char *locale;
		unsigned short rows, cols;
		int x_at, y_at; // -1: the word is wider than the window
	} cases[] = {
		{"C.UTF-8", 24, 16, 0, 0},
		{"C.UTF-8", 1, 80, 14, 20},
		{"C", 24, 16, -1, -1},
		{"C", 1, 80, 21, 27},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.cols) +
			     " columns");
		TearDown();
		options o;
		o.locale = c.locale;
		o.rows = c.rows;
		o.cols = c.cols;
		start({wide, "x", "y"}, o);
		if (c.x_at < 0) {
			// Cut to what the window shows, all but its last
			// column: 14 bytes and the mark.
			ASSERT_TRUE(wait_for(cup(0, 0) + US + wide.substr(0, 14) +
					     ">" + ENDS));
			auto at = placements(screen);
			EXPECT_EQ(at["x"], std::make_pair(0, 1));
			EXPECT_EQ(at["y"], std::make_pair(0, 2));
		} else {
			int y_row = c.rows > 1 ? 2 : 0;
			ASSERT_TRUE(wait_for(cup(c.y_at, y_row) +
					     layout_end("y", 0, 0, wide)));
			auto at = placements(screen);
			EXPECT_EQ(at["x"], std::make_pair(c.x_at, c.rows > 1 ? 1 : 0));
			EXPECT_EQ(at[wide], std::make_pair(0, 0));
			EXPECT_EQ(screen.find("Please enlarge"), std::string::npos);
		}
		ASSERT_NO_FATAL_FAILURE(quiet_key("\x1b"));
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, "");
	}
}

// ---- long lists ----

// 3,000 words of 5 columns in 80x24: 23 rows of words and the status row;
// columns 10 apart, 8 on the screen; the position of the cursor's word
// right-aligned on the bottom row, its last column empty.
TEST_F(MenuPty, LongListFromAPipeScrollsToItsLastWord)
{
	ASSERT_NO_FATAL_FAILURE(start_numbered(3000));
	toy_terminal s = shows();
	for (int c = 0; c < 8; c++)
		for (int r = 0; r < 23; r++)
			EXPECT_EQ(s.text_at(c * 10, r), numbered(c * 23 + r + 1));
	EXPECT_EQ(s.cells.count({80, 0}), 0u);
	expect_word(s, 0, 0, "w0001", true);
	EXPECT_EQ(screen.find("Please enlarge"), std::string::npos);

	// Every word can be reached with the arrows: right to the last
	// column, one column a key, then down to its last word.
	ASSERT_NO_FATAL_FAILURE(type_until(
		repeat("\x1b[C", 130) + repeat("\x1b[B", 9),
		[](const toy_terminal &t) {
			return t.text_at(70, 23) == "3000/3000" &&
			       word_is(t, 70, 9, "w3000", true);
		}));
	s = shows();
	expect_word(s, 70, 9, "w3000", true);
	expect_word(s, 70, 8, "w2999", false);
	EXPECT_EQ(s.text_at(0, 0), numbered(123 * 23 + 1));
	EXPECT_EQ(s.text_at(70, 23), "3000/3000");
	// Down and right at the last word: it stays, as Enter tells.
	ASSERT_NO_FATAL_FAILURE(quiet_key("\x1b[B\x1b[C"));
	expect_word(shows(), 70, 9, "w3000", true);

	ASSERT_EQ(write(master, " \r", 2), 2);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "w3000 \n");
	expect_settings_given_back();
}

// Words that come slowly are shown as they come, and the keys work in the
// meantime; while more can come, the count of the position ends in "+".
// 3 rows: a full window of short words, then 54 words in columns of 2
// with the status row.
TEST_F(MenuPty, WordsAreShownAsTheyCome)
{
	options o;
	o.rows = 3;
	o.input = "a\nb\n";
	o.more_input = true;
	start({}, o);
	ASSERT_TRUE(wait_for(layout_end("b", 0, 0, "a")));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[B", cup(0, 1) + US + "b"));
	size_t from = screen.size();
	ASSERT_NO_FATAL_FAILURE(input_more("c\nd"));
	ASSERT_TRUE(wait_for(layout_end("c", 0, 1, "b"), from));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[B", cup(0, 2) + US + "c"));
	std::string more = "\n";
	for (int i = 0; i < 50; i++)
		more += "x" + std::to_string(10 + i) + "\n";
	from = screen.size();
	ASSERT_NO_FATAL_FAILURE(input_more(more));
	ASSERT_TRUE(wait_for(cup(73, 2) + " 3/54+", from));
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return word_is(t, 0, 0, "a", false) && word_is(t, 6, 0, "c", true) &&
		       word_is(t, 6, 1, "d", false);
	}));
	from = screen.size();
	ASSERT_NO_FATAL_FAILURE(input_more(""));
	ASSERT_TRUE(wait_for(cup(74, 2) + " 3/54", from));
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(74, 2) == " 3/54";
	}));
	EXPECT_EQ(shows().text_at(73, 2), "") << "the \"+\" is gone";
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b[F", [](const toy_terminal &t) {
		return t.text_at(74, 2) == "54/54";
	}));
	toy_terminal s = shows();
	expect_word(s, 72, 1, "x59", true);
	EXPECT_EQ(s.text_at(74, 2), "54/54");
	ASSERT_EQ(write(master, " \x1b[H \r", 7), 7);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a x59 \n");
	expect_settings_given_back();
}

// PageDown and PageUp move by the columns on the screen (8 here), keeping
// the row; Home and End go to the ends. A step through them, each from
// where the one before left the cursor.
TEST_F(MenuPty, PageKeysMoveByAScreenAndHomeAndEndToTheEnds)
{
	ASSERT_NO_FATAL_FAILURE(start_numbered(3000));
	const struct {
		const char *name;
		std::string keys;
		int word, x, y;
	} steps[] = {
		{"PageDown", "\x1b[6~", 185, 0, 0},
		{"PageDown", "\x1b[6~", 369, 0, 0},
		{"Down, Down, PageDown", "\x1b[B\x1b[B\x1b[6~", 555, 0, 2},
		{"PageUp", "\x1b[5~", 371, 0, 2},
		{"End", "\x1b[F", 3000, 70, 9},
		{"PageUp at the end", "\x1b[5~", 2816, 70, 9},
		{"Home", "\x1b[H", 1, 0, 0},
		{"End, the other sequence", "\x1b[4~", 3000, 70, 9},
		{"Home, the other sequence", "\x1b[1~", 1, 0, 0},
		{"PageUp at the start", "\x1b[5~", 1, 0, 0},
		{"End in application mode", "\x1bOF", 3000, 70, 9},
		{"PageDown at the end", "\x1b[6~", 3000, 70, 9},
		{"Home in application mode", "\x1bOH", 1, 0, 0},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.name);
		char pos[16];
		snprintf(pos, sizeof pos, "%4d/3000", step.word);
		ASSERT_NO_FATAL_FAILURE(type_until(step.keys, [&](const toy_terminal &t) {
			return t.text_at(70, 23) == pos &&
			       word_is(t, step.x, step.y, numbered(step.word), true);
		}));
	}
	ASSERT_EQ(write(master, "\x1b", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "");
}

// A move within the columns on the screen draws the two words that change
// and the position, nothing else; a move past the last column scrolls by
// one column and draws the screen once, in one write, with no mark
// started or ended but the cursor's.
TEST_F(MenuPty, MovesDrawOnlyWhatChanges)
{
	ASSERT_NO_FATAL_FAILURE(start_numbered(3000));
	size_t from = screen.size();
	ASSERT_NO_FATAL_FAILURE(key("\x1b[C", "  24/3000"));
	EXPECT_EQ(screen.substr(from), cup(0, 0) + "w0001" + cup(10, 0) + US +
					       "w0024" + ENDS + cup(70, 23) +
					       "  24/3000");
	ASSERT_NO_FATAL_FAILURE(key(repeat("\x1b[C", 6), " 162/3000"));
	from = screen.size();
	long long writes = io_count("syscw");
	ASSERT_NO_FATAL_FAILURE(key("\x1b[C", " 185/3000"));
	std::string scroll = screen.substr(from);
	EXPECT_EQ(scroll.rfind(CLEAR), 0u) << "one drawing of the screen";
	EXPECT_EQ(io_count("syscw") - writes, 1) << "the screen in one write";
	// Only the cursor's word has a mark to end.
	size_t ends = 0;
	for (size_t at = 0; (at = scroll.find(ENDS, at)) != std::string::npos;
	     at++)
		ends++;
	EXPECT_EQ(ends, 1u) << testing::PrintToString(scroll);
	toy_terminal s = shows();
	EXPECT_EQ(s.text_at(0, 0), "w0024");
	expect_word(s, 70, 0, "w0185", true);
	ASSERT_EQ(write(master, "\x1b", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
}

// A resize keeps the selections and the cursor's word, and keeps it on
// the screen: 10 rows and 40 columns hold 9 rows of words in 4 columns.
TEST_F(MenuPty, ResizeKeepsTheCursorsWordOnScreen)
{
	ASSERT_NO_FATAL_FAILURE(start_numbered(3000));
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b[F\x1b[A ", [](const toy_terminal &t) {
		auto picked = t.cells.find({70, 8});
		return t.text_at(70, 23) == "3000/3000" &&
		       picked != t.cells.end() && picked->second.standout;
	}));
	size_t from = screen.size();
	struct winsize ws = {10, 40, 0, 0};
	ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
	ASSERT_TRUE(wait_for(cup(15, 9) + "   1 selected  3000/3000", from));
	toy_terminal s = shows();
	expect_word(s, 30, 2, "w3000", true);
	expect_word(s, 30, 1, "w2999", false);
	EXPECT_TRUE((s.cells[{30, 1}].standout)) << "the selection is kept";
	EXPECT_EQ(s.text_at(0, 0), numbered(330 * 9 + 1));

	// Back to the larger window: the columns before come back.
	from = screen.size();
	ws = {24, 80, 0, 0};
	ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
	ASSERT_TRUE(wait_for(cup(55, 23) + "   1 selected  3000/3000", from));
	s = shows();
	expect_word(s, 70, 9, "w3000", true);
	EXPECT_EQ(s.text_at(0, 0), numbered(123 * 23 + 1));
	ASSERT_EQ(write(master, "\r", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "w2999 \n");
}

// A word wider than the window is drawn cut, with ">" in the last column
// it may take, and written whole when picked; "Please enlarge the window."
// only where not even a cut word fits with the status row.
TEST_F(MenuPty, WordWiderThanTheWindowIsCut)
{
	std::string wide;
	for (int i = 0; i < 300; i++)
		wide += (char)('a' + i % 26);
	const struct {
		unsigned short rows, cols;
		const char *drawn; // nullptr: too small
		int cut;           // columns of the word drawn before the mark
	} cases[] = {
		{24, 80, "", 78},
		{24, 3, "", 1},
		{24, 2, nullptr, 0},
		{1, 80, nullptr, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
		TearDown();
		start({wide, "b"}, {"menutest", c.rows, c.cols, true});
		if (!c.drawn) {
			ASSERT_TRUE(wait_for("Please enlarge the window."));
			ASSERT_NO_FATAL_FAILURE(quiet_key(" "));
		} else {
			std::string cut = wide.substr(0, (size_t)c.cut) + ">";
			ASSERT_TRUE(wait_for(cup(0, 0) + US + cut + ENDS));
			toy_terminal s = shows();
			expect_word(s, 0, 0, cut, true);
			expect_word(s, 0, 1, "b", false);
			ASSERT_NO_FATAL_FAILURE(type_until(" ", [](const toy_terminal &t) {
				return word_is(t, 0, 1, "b", true);
			}));
		}
		ASSERT_EQ(write(master, "\r", 1), 1);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.drawn ? wide + " \n" : "\n");
	}
}

// Columns of 4 and 4 with the gap take 13 columns, and the window's last
// column stays empty: 14 columns show both, 13 only one at a time (with
// the status row, a word a column), never a word drawn over another.
TEST_F(MenuPty, WindowExactlyAsWideAsTheColumns)
{
	const std::vector<std::string> words = {"aaaa", "bbbb", "cccc", "dddd"};
	for (unsigned short cols : {14, 13}) {
		SCOPED_TRACE(std::to_string(cols) + " columns");
		TearDown();
		start(words, {"menutest", 2, cols, true});
		if (cols == 14) {
			ASSERT_TRUE(wait_for(layout_end("dddd", 0, 0, "aaaa")));
			toy_terminal s = shows();
			expect_word(s, 0, 0, "aaaa", true);
			expect_word(s, 0, 1, "bbbb", false);
			expect_word(s, 9, 0, "cccc", false);
			expect_word(s, 9, 1, "dddd", false);
			EXPECT_EQ(s.cells.size(), 16u);
		} else {
			ASSERT_TRUE(wait_for("1/4"));
			toy_terminal s = shows();
			expect_word(s, 0, 0, "aaaa", true);
			EXPECT_EQ(s.text_at(9, 1), "1/4");
			EXPECT_EQ(s.cells.size(), 7u) << "one word and the position";
			ASSERT_NO_FATAL_FAILURE(type_until("\x1b[C", [](const toy_terminal &t) {
				return t.text_at(9, 1) == "2/4";
			}));
			s = shows();
			expect_word(s, 0, 0, "bbbb", true);
			EXPECT_EQ(s.cells.size(), 7u) << "one word and the position";
		}
		ASSERT_EQ(write(master, " \r", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, cols == 14 ? "aaaa \n" : "bbbb \n");
	}
}

// More than a chunk of input (1 MiB), a line cut by each chunk's end: every
// line is a word, up to the last.
TEST_F(MenuPty, InputOfManyChunksIsReadWhole)
{
	std::string input;
	for (int i = 1; i <= 300000; i++)
		input += std::to_string(i) + "\n";
	options o;
	o.input = input.c_str();
	start({}, o);
	// The count without its "+": the input has ended.
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(66, 23) == "     1/300000";
	}));
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b[F", [](const toy_terminal &t) {
		return t.text_at(66, 23) == "300000/300000";
	}));
	ASSERT_EQ(write(master, " \x1b[A \r", 6), 6);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "299999 300000 \n");
}

// ---- search ----

// Six words in 24x80: they all fit, so the status row shows only with a
// search; then the words stand in rows 0 to 22, the search line at the
// start of row 23 and the position at its end.
// The words after -e and --no-sort: exact terms in input order, the
// matching that scripts keep with them, which these tests of the search
// line's keys go by.
std::vector<std::string> former_matching(std::vector<std::string> words)
{
	words.insert(words.begin(), {"-e", "--no-sort"});
	return words;
}

TEST_F(MenuPty, SearchLineFiltersTheWords)
{
	using words = std::vector<std::string>;
	const words all = {"Alpha", "beta", "alphabet", "gamma", "delta", "ALP"};
	const struct {
		const char *name;
		std::string keys;
		words shown;
		const char *line; // nullptr: no status row
		const char *position;
		const char *cursor;
		bool editing;
		std::string then;   // keys that end the menu
		std::string result;
		// Where keys end in Escape alone, which the menu takes once no
		// more of a sequence follows: the search line before it.
		const char *line_before_escape = nullptr;
	} cases[] = {
		{"narrows, either case", "/al", {"Alpha", "alphabet", "ALP"}, "/al",
		 "1/3", "Alpha", true, "\n\x1b[B \n", "alphabet \n"},
		{"upper case typed: case exact", "/ALP", {"ALP"}, "/ALP", "1/1",
		 "ALP", true, "\n \n", "ALP \n"},
		{"Backspace", "/alx\x7f", {"Alpha", "alphabet", "ALP"}, "/al", "1/3",
		 "Alpha", true, "\n\n", "\n"},
		{"Backspace to nothing, and once more", "/a\x7f\x7f", all, "/", "1/6",
		 "Alpha", true, "\n\n", "\n"},
		{"no match; Enter does not end the menu", "/zz\n", {}, "/zz",
		 "no match", nullptr, false, "\n", "\n"},
		{"Escape clears the filter", "/al\x1b", all, nullptr, nullptr,
		 "Alpha", false, " \n", "Alpha \n", "/al"},
		{"Enter keeps the filter", "/et\n", {"beta", "alphabet"}, "/et",
		 "1/2", "beta", false, "\x1b[B \n", "alphabet \n"},
		{"an arrow keeps the filter and moves", "/et\x1b[B",
		 {"beta", "alphabet"}, "/et", "2/2", "alphabet", false, " \n",
		 "alphabet \n"},
		{"the cursor stays on its word", "\x1b[B\x1b[B/ph",
		 {"Alpha", "alphabet"}, "/ph", "2/2", "alphabet", true, "\n \n",
		 "alphabet \n"},
		{"or goes to the first shown", "\x1b[B/ph", {"Alpha", "alphabet"},
		 "/ph", "1/2", "Alpha", true, "\n\n", "\n"},
		{"/ again edits the filter", "/al\n/p", {"Alpha", "alphabet", "ALP"},
		 "/alp", "1/3", "Alpha", true, "\n\n", "\n"},
		{"Space and / are searched for", "/a /", {}, "/a /", "no match",
		 nullptr, true, "\x1b\x1b", ""},
		{"selections across filters", "/be\n /\x7f\x7fga\n /\x1b", all,
		 nullptr, nullptr, "gamma", false, "\n", "beta gamma \n", "/ga"},
		{"hidden selections are written", "/be\n /\x7f\x7f" "de\n",
		 {"delta"}, "/de", "1/1", "delta", false, "\n", "beta \n"},
		{"control bytes in caret notation", "/\x02", {}, "/^B",
		 "no match", nullptr, true, "\x1b\x1b", ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		start(former_matching(all));
		ASSERT_TRUE(wait_for(layout_end("ALP", 0, 0, "Alpha")));
		int rows = c.line ? 23 : 24;
		auto shown_of = [rows](const toy_terminal &t) {
			words shown;
			for (int y = 0; y < rows; y++)
				if (!t.text_at(0, y).empty())
					shown.push_back(t.text_at(0, y));
			return shown;
		};
		auto status_of = [&c](const toy_terminal &t) {
			return !c.line ||
			       (t.text_at(0, 23) == c.line &&
				t.text_at(79 - (int)strlen(c.position), 23) ==
					c.position);
		};
		std::string keys = c.keys;
		size_t from = 0;
		if (c.line_before_escape) {
			keys.pop_back();
			ASSERT_NO_FATAL_FAILURE(type_until(keys, [&](const toy_terminal &t) {
				return t.text_at(0, 23) == c.line_before_escape &&
				       cursor_shown();
			}));
			from = screen.size();
			keys = "\x1b";
		}
		// The Escape's drawing, not the screen before it.
		ASSERT_NO_FATAL_FAILURE(type_until(keys, [&](const toy_terminal &t) {
			return shown_of(t) == c.shown && status_of(t) &&
			       cursor_shown() == c.editing &&
			       screen.find(CLEAR, from) != std::string::npos;
		}));
		toy_terminal s = shows();
		EXPECT_EQ(shown_of(s), c.shown);
		for (int y = 0; y < (int)c.shown.size(); y++)
			EXPECT_EQ((s.cells[{0, y}].underline),
				  c.cursor && c.shown[(size_t)y] == c.cursor)
				<< c.shown[(size_t)y];
		if (c.line) {
			EXPECT_EQ(s.text_at(0, 23), c.line);
			EXPECT_EQ(s.text_at(79 - (int)strlen(c.position), 23),
				  c.position);
		}
		EXPECT_EQ(cursor_shown(), c.editing);
		ASSERT_EQ(write(master, c.then.data(), c.then.size()),
			  (ssize_t)c.then.size());
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.result);
		expect_settings_given_back();
	}
}

// Escape sequences on the search line are keys, never text: the Delete
// key, and a sequence longer than the longest key, which is cut after 32
// bytes, its last two bytes typed.
TEST_F(MenuPty, EscapeSequencesOnTheSearchLineAreKeys)
{
	const struct {
		std::string keys;
		const char *line;
	} cases[] = {
		{"\x1b[3~", "/"},
		{"x\x1b[3~", "/x"},
		{"\x1b[" + std::string(31, '1') + "A", "/1A"},
		{"\x1bx\x1bOP", "/"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.keys));
		TearDown();
		start({"a", "b"});
		ASSERT_TRUE(wait_for(cup(0, 1) + "b"));
		ASSERT_NO_FATAL_FAILURE(type_until("/" + c.keys, [&](const toy_terminal &t) {
			return t.text_at(0, 23) == c.line;
		}));
		ASSERT_EQ(write(master, "\x1b\x1b", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, "");
	}
}

// ---- output and status ----

TEST_F(MenuPty, OutputFormsForScripts)
{
	const std::vector<key_case> cases = {
		{{}, " \x1b[B \r", "a b d e \n"},
		{{"-n"}, " \x1b[B \r", "a b\nd e\n"},
		{{"--lines"}, " \x1b[B \r", "a b\nd e\n"},
		{{"-0"}, " \x1b[B \r", std::string("a b\0d e\0", 8)},
		{{"--null"}, " \x1b[B \r", std::string("a b\0d e\0", 8)},
		{{"-n", "-0"}, " \r", std::string("a b\0", 4)},
		{{"-0n"}, " \r", "a b\n"},
		{{}, "\r", "\n"},
		{{"-n"}, "\r", ""},
		{{"-0"}, "\r", ""},
	};
	run_key_cases({"a b", "c", "d e"}, cases);
}

// Standard input of NUL-terminated words (find -print0): -0 reads them so
// and writes them so, --read0 and --print0 one side each. A word may hold
// line ends: drawn in notation, written whole.
TEST_F(MenuPty, NulSeparatedWordsInAndOut)
{
	using namespace std::string_literals;
	const std::string nul_input = "a b\0line\nbreak\0\0c"s;
	const std::string nul_output = "a b\0line\nbreak\0c\0"s;
	const struct {
		std::vector<std::string> options;
		std::string input;
		std::vector<std::string> shown;
		std::string result; // all picked
	} cases[] = {
		{{"-0"}, nul_input, {"a b", "line^Jbreak", "c"}, nul_output},
		{{"--null"}, nul_input, {"a b", "line^Jbreak", "c"}, nul_output},
		{{"--read0"}, nul_input, {"a b", "line^Jbreak", "c"},
		 "a b line\nbreak c \n"},
		{{"--read0", "-n"}, nul_input, {"a b", "line^Jbreak", "c"},
		 "a b\nline\nbreak\nc\n"},
		{{"--print0"}, "a b\nc\n", {"a b", "c"}, "a b\0c\0"s},
		// Lines: a NUL byte ends the word of its line.
		{{}, nul_input, {"a b", "break"}, "a b break \n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.options));
		TearDown();
		options o;
		o.input = c.input.data();
		o.input_size = c.input.size();
		start(c.options, o);
		size_t n = c.shown.size();
		ASSERT_TRUE(wait_for(cup(0, (int)n - 1) +
				     layout_end(c.shown[n - 1], 0, 0, c.shown[0])));
		for (size_t i = 0; i < n; i++)
			EXPECT_EQ(shows().text_at(0, (int)i), c.shown[i]);
		std::string keys = repeat(" ", (int)n) + "\r";
		ASSERT_EQ(write(master, keys.data(), keys.size()),
			  (ssize_t)keys.size());
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.result);
	}
}

// Escape ends with the cancel status; Enter with nothing picked still
// ends with 0, so a script tells the two apart.
TEST_F(MenuPty, CancelStatusTellsEscapeFromAnEmptyChoice)
{
	const struct {
		std::vector<std::string> options;
		const char *key;
		int status;
		const char *result;
	} cases[] = {
		{{}, "\x1b", 0, ""},
		{{"-c", "1"}, "\x1b", 1, ""},
		{{"-c130"}, "\x1b", 130, ""},
		{{"--cancel-status=255"}, "\x1b", 255, ""},
		{{"--cancel-status", "7", "-n"}, "\x1b", 7, ""},
		{{"-c", "1"}, "\r", 0, "\n"},
		{{"-c", "1", "-n"}, "\r", 0, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.options) + " " +
			     testing::PrintToString(c.key));
		TearDown();
		std::vector<std::string> args = c.options;
		args.push_back("a");
		start(args);
		ASSERT_TRUE(wait_for(cup(0, 0) + US + "a" + ENDS));
		size_t drawn = screen.size();
		ASSERT_NO_FATAL_FAILURE(quiet_key(c.key));
		finish();
		EXPECT_EQ(status, c.status);
		EXPECT_EQ(result, c.result);
		EXPECT_EQ(screen.substr(drawn), CNORM + CLEAR);
		expect_settings_given_back();
	}
}

// After "--", and only there, words may begin with '-'.
TEST_F(MenuPty, DoubleDashEndsTheOptions)
{
	start({"-n", "--", "-0", "--help", "-c"});
	ASSERT_TRUE(wait_for(layout_end("-c", 0, 0, "-0")));
	EXPECT_EQ(placements(screen).size(), 3u);
	ASSERT_EQ(write(master, " \x1b[B \r", 6), 6);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "-0\n-c\n");
}

// ---- the terminal ----

// A terminal left in application cursor mode sends ESC O and a letter for
// the arrows. Columns of 3: a b c at column 0, d e f at 6.
TEST_F(MenuPty, ApplicationModeArrowsMove)
{
	start({"a", "b", "c", "d", "e", "f"}, {"menutest", 3, 80, true});
	ASSERT_TRUE(wait_for(cup(6, 2) + "f"));
	const std::pair<const char *, std::string> keys[] = {
		{"\x1bOB", cup(0, 1) + US + "b"},
		{"\x1bOC", cup(6, 1) + US + "e"},
		{"\x1bOA", cup(6, 0) + US + "d"},
		{"\x1bOD", cup(0, 0) + US + "a"},
		{" ", cup(0, 1) + US + "b"},
	};
	for (const auto &k : keys)
		ASSERT_NO_FATAL_FAILURE(key(k.first, k.second));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a \n");
}

// An entry with an alternate screen: the menu draws there, and every way
// out leaves it after the last drawing, so the caller's screen comes back.
TEST_F(MenuPty, AlternateScreenIsLeftOnEveryWayOut)
{
	const std::string SMCUP = "\x1b[?1049h";
	const std::string RMCUP = "\x1b[?1049l";
	const struct {
		const char *name;
		const char *key; // nullptr: SIGTERM
		int status;
		std::string end;
	} cases[] = {
		{"Enter", "\r", 0, CNORM + CLEAR + RMCUP},
		{"Escape", "\x1b", 0, CNORM + CLEAR + RMCUP},
		{"SIGTERM", nullptr, 128 + SIGTERM, ENDS + CNORM + CLEAR + RMCUP},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		options o;
		o.term = "menutest-alt";
		start({"a", "b"}, o);
		ASSERT_TRUE(wait_for(layout_end("b", 0, 0, "a")));
		EXPECT_EQ(screen.find(SMCUP + CIVIS + CLEAR), 0u)
			<< "the alternate screen first";
		size_t drawn = screen.size();
		if (c.key)
			ASSERT_NO_FATAL_FAILURE(quiet_key(c.key));
		else
			kill(pid, SIGTERM);
		finish();
		EXPECT_EQ(status, c.status);
		EXPECT_EQ(screen.substr(drawn), c.end);
		expect_settings_given_back();
	}
}

// An entry that can enter the alternate screen but not leave it: the
// menu stays on the caller's screen, which it could not give back.
TEST_F(MenuPty, AlternateScreenWithoutAWayOutIsNotEntered)
{
	options o;
	o.term = "menutest-tionly";
	start({"a", "b"}, o);
	ASSERT_TRUE(wait_for(layout_end("b", 0, 0, "a")));
	ASSERT_NO_FATAL_FAILURE(quiet_key("\x1b"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(screen.find("\x1b[?1049h"), std::string::npos);
	EXPECT_EQ(screen.rfind(CNORM + CLEAR), screen.size() - (CNORM + CLEAR).size());
	expect_settings_given_back();
}

TEST_F(MenuPty, AlternateScreenIsLeftWhileStopped)
{
	const std::string SMCUP = "\x1b[?1049h";
	const std::string RMCUP = "\x1b[?1049l";
	options o;
	o.job = true;
	o.term = "menutest-alt";
	start({"a", "b", "c"}, o);
	ASSERT_TRUE(wait_for(cup(0, 2) + "c"));
	size_t drawn = screen.size();
	kill(menu, SIGTSTP);
	ASSERT_TRUE(wait_state('T')) << "the menu did not stop";
	ASSERT_TRUE(wait_for(CNORM + CLEAR + RMCUP, drawn));
	expect_settings_given_back();
	drawn = screen.size();
	kill(menu, SIGCONT);
	ASSERT_TRUE(wait_for(SMCUP + CIVIS + CLEAR, drawn));
	ASSERT_TRUE(wait_for(layout_end("c", 0, 0, "a"), drawn));
	drawn = screen.size();
	ASSERT_NO_FATAL_FAILURE(quiet_key("\r"));
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "\n");
	EXPECT_EQ(screen.substr(drawn), CNORM + CLEAR + RMCUP);
}

// ---- the keys of a daily user ----

// -s: Enter writes the word under the cursor in the output form in
// force, and nothing else selects; on the search line Enter picks too.
TEST_F(MenuPty, SinglePickWritesTheWordUnderTheCursor)
{
	const std::vector<key_case> cases = {
		{{"-s"}, "\x1b[B\r", "bb \n"},
		{{"--single", "-n"}, "\x1b[B\r", "bb\n"},
		{{"-s", "-0"}, "\r", std::string("a\0", 2)},
		{{"-s", "-n"}, " \t\x01\x1b[B\r", "bb\n"},
		{{"-s", "-n"}, "/c\r", "c\n"},
		{{"-s", "-n"}, "c\r", "c\n"},
		{{"-s", "-n"}, "/zz\r\x1b\r", "a\n"},
	};
	run_key_cases({"a", "bb", "c"}, cases);
}

// Ctrl-C ends as an interrupt does, in the list and on the search line:
// status 130, nothing written, the terminal given back.
TEST_F(MenuPty, InterruptKeyEndsWithoutWriting)
{
	const struct {
		std::vector<std::string> options;
		std::string keys;
	} cases[] = {
		{{}, ""}, {{}, "  "}, {{}, " /b"}, {{}, " /b\r"}, {{"-s"}, "\x1b[B"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.keys));
		TearDown();
		std::vector<std::string> args = c.options;
		for (const char *w : {"a", "b", "c"})
			args.push_back(w);
		start(args);
		ASSERT_TRUE(wait_for(layout_end("c", 0, 0, "a")));
		ASSERT_NO_FATAL_FAILURE(type(c.keys));
		size_t drawn = screen.size();
		ASSERT_EQ(write(master, "\x03", 1), 1);
		finish();
		EXPECT_EQ(status, 130);
		EXPECT_EQ(result, "");
		EXPECT_EQ(errors, "");
		EXPECT_NE(screen.find(CNORM + CLEAR, drawn), std::string::npos);
		expect_settings_given_back();
	}
}

// Ctrl-Z stops the menu as SIGTSTP does: the terminal is given back
// while it is stopped, and on the continue (fg) the screen is drawn
// again with the selections and the open search line as they were.
TEST_F(MenuPty, SuspendKeyStopsAndKeepsSelectionsAndSearch)
{
	options o;
	o.job = true;
	start({"--no-sort", "ab", "b", "c"}, o);
	ASSERT_TRUE(wait_for(layout_end("c", 0, 0, "ab")));
	ASSERT_NO_FATAL_FAILURE(type_until(" /b", [&](const toy_terminal &t) {
		return t.text_at(0, 23) == "/b" && t.text_at(0, 2).empty() &&
		       cursor_shown();
	}));
	size_t drawn = screen.size();
	ASSERT_EQ(write(master, "\x1a", 1), 1);
	ASSERT_TRUE(wait_state('T')) << "the menu did not stop";
	ASSERT_TRUE(wait_for(CNORM + CLEAR, drawn));
	expect_settings_given_back();

	drawn = screen.size();
	kill(menu, SIGCONT);
	ASSERT_TRUE(wait_for(CLEAR, drawn));
	ASSERT_TRUE(wait_until([&](const toy_terminal &t) {
		auto ab = t.cells.find({0, 0});
		auto b = t.cells.find({0, 1});
		return t.text_at(0, 0) == "ab" && t.text_at(0, 1) == "b" &&
		       ab->second.standout && !ab->second.underline &&
		       b != t.cells.end() && b->second.underline &&
		       t.text_at(0, 23) == "/b" && cursor_shown();
	}));
	struct termios during;
	ASSERT_EQ(tcgetattr(slave, &during), 0);
	EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
	ASSERT_EQ(write(master, "\r\r", 2), 2);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "ab \n");
	expect_settings_given_back();
}

// Ctrl-L draws the whole screen again, selections kept, in the list and
// on the search line.
TEST_F(MenuPty, RedrawKeyDrawsTheWholeScreen)
{
	for (const char *before : {" ", " /"}) {
		SCOPED_TRACE(before);
		TearDown();
		start({"a", "b", "c"});
		ASSERT_TRUE(wait_for(layout_end("c", 0, 0, "a")));
		ASSERT_NO_FATAL_FAILURE(type(before));
		size_t from = screen.size();
		ASSERT_NO_FATAL_FAILURE(type("\x0c"));
		ASSERT_TRUE(wait_for(cup(0, 2) + "c", from));
		size_t clear = screen.find(CLEAR, from);
		ASSERT_NE(clear, std::string::npos);
		ASSERT_TRUE(wait_for(cup(0, 0) + SO + "a", clear));
		ASSERT_TRUE(wait_for(US + "b", clear));
		ASSERT_EQ(write(master, "\r\r", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, "a \n");
	}
}

// Tab selects or deselects and moves on; Shift-Tab moves back; Ctrl-N
// and Ctrl-P move down and up; Escape with a search takes the search back
// first, selections kept, and only then ends.
TEST_F(MenuPty, TabCtrlNCtrlPAndEscapeAfterASearch)
{
	start({"a", "b", "c", "d"});
	ASSERT_TRUE(wait_for(layout_end("d", 0, 0, "a")));
	const std::pair<const char *, std::string> keys[] = {
		{"\t", cup(0, 1) + US + "b"},
		{"\t", cup(0, 2) + US + "c"},
		{"\x10", cup(0, 1) + US + SO + "b"},
		{"\t", cup(0, 2) + US + "c"},
		{"\x0e", cup(0, 3) + US + "d"},
		{"\x1b[Z", cup(0, 2) + US + "c"},
	};
	for (const auto &k : keys)
		ASSERT_NO_FATAL_FAILURE(key(k.first, k.second));
	ASSERT_NO_FATAL_FAILURE(type_until("/d\r", [&](const toy_terminal &t) {
		return t.text_at(0, 23) == "/d" && t.text_at(0, 1).empty() &&
		       !cursor_shown();
	}));
	ASSERT_NO_FATAL_FAILURE(type_until("\x1b", [&](const toy_terminal &t) {
		return t.text_at(0, 3) == "d" && t.text_at(0, 23).empty();
	}));
	ASSERT_EQ(write(master, "\r", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a d \n");
}

// Ctrl-A, Ctrl-D and Ctrl-T (or Alt with the letter) select, deselect and
// invert the words shown, and the status row tells how many are
// selected, shown or not. 60 words in 6 rows: the status row is on.
TEST_F(MenuPty, KeysOfManyAtOnceAndTheCount)
{
	options o;
	o.rows = 6;
	ASSERT_NO_FATAL_FAILURE(start_numbered(60, {"-n", "-e"}, o));
	const struct {
		const char *name;
		std::string keys;
		const char *count; // "": none on the status row
	} steps[] = {
		{"a search, all of it selected", "/w001\r\x01", "10 selected"},
		{"the search taken back", "\x1b", "10 selected"},
		{"inverted", "\x14", "50 selected"},
		{"all deselected", "\x04", ""},
		{"Alt-A", "\x1b" "a", "60 selected"},
		{"Alt-D on a search", "/w005\r\x1b" "d", "50 selected"},
		{"Alt-T on it", "\x1bt", "60 selected"},
		{"Ctrl-D on the search line", "/\x04", "50 selected"},
		{"Tab on the search line", "\t", "51 selected"},
		{"Ctrl-P and Space", "\r\x1b\x10 ", "50 selected"},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.name);
		ASSERT_NO_FATAL_FAILURE(type_until(step.keys, [&](const toy_terminal &t) {
			std::string row = status_row(t, 6, 80);
			return *step.count ? row.find(std::string(step.count) + "  ") !=
						     std::string::npos
					   : row.find("selected") == std::string::npos;
		}));
	}
	ASSERT_EQ(write(master, "\r", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	std::string expected;
	for (int i = 1; i <= 60; i++)
		if (i < 50 || i > 59)
			expected += numbered(i) + "\n";
	EXPECT_EQ(result, expected);
}

// A printable key that is not one of the menu's opens the search line
// with it; the search's terms all match, case folded in the locale.
TEST_F(MenuPty, PrintableKeyOpensTheSearchLine)
{
	using words = std::vector<std::string>;
	const words all = {"CAF\xc3\x89", "cafe", "\xc3\xa9tude", "b.c", "ab"};
	const struct {
		const char *locale;
		std::string keys;
		const char *line;
		words shown;
	} cases[] = {
		{"C.UTF-8", "\xc3\xa9", "/\xc3\xa9", {"CAF\xc3\x89", "\xc3\xa9tude"}},
		{"C", "\xc3\xa9", "/\xc3\xa9", {"\xc3\xa9tude"}},
		{"C", "a b", "/a b", {"ab"}},
		// In a single-byte locale, 0x89 is a C1 control, drawn in
		// notation.
		{"C", "c !e", "/c !e", {"CAF\xc3M-^I", "b.c"}},
		{"C", "^c", "/^c", {"CAF\xc3M-^I", "cafe"}},
		{"C", ".", "/.", {"b.c"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.locale) + " " + c.keys);
		TearDown();
		options o;
		o.locale = c.locale;
		start(former_matching(all), o);
		ASSERT_TRUE(wait_until([](const toy_terminal &t) {
			return t.text_at(0, 4) == "ab";
		}));
		ASSERT_NO_FATAL_FAILURE(type_until(c.keys, [&](const toy_terminal &t) {
			words shown;
			for (int y = 0; y < 23; y++)
				if (!t.text_at(0, y).empty())
					shown.push_back(t.text_at(0, y));
			return t.text_at(0, 23) == c.line && shown == c.shown &&
			       cursor_shown();
		}));
		ASSERT_EQ(write(master, "\x1b\x1b", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, "");
	}
}

// -q starts with a search in force, its line closed.
TEST_F(MenuPty, QueryOptionStartsWithASearch)
{
	start({"-q", "be !x", "alpha", "beta", "betax", "ALPHABET"});
	ASSERT_TRUE(wait_until([&](const toy_terminal &t) {
		return t.text_at(0, 0) == "beta" && t.text_at(0, 1) == "ALPHABET" &&
		       t.text_at(0, 2).empty() && t.text_at(0, 23) == "/be !x" &&
		       t.text_at(76, 23) == "1/2";
	}));
	EXPECT_FALSE(cursor_shown());
	ASSERT_EQ(write(master, "\x1b[B \x1b\r", 7), 7);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "ALPHABET \n");
}

// --header: one row above the words, cut to the window and in notation;
// the words take the rows left.
TEST_F(MenuPty, HeaderTakesTheTopRow)
{
	const struct {
		unsigned short rows, cols;
		const char *header;
		const char *drawn;
		std::vector<std::pair<int, int>> at; // of a, b, c
	} cases[] = {
		{3, 80, "Pick\x1b[2J", "Pick^[[2J", {{0, 1}, {0, 2}, {6, 1}}},
		{24, 8, "a long header", "a long>", {{0, 1}, {0, 2}, {0, 3}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.drawn);
		TearDown();
		start({std::string("--header=") + c.header, "a", "b", "c"},
		      {"menutest", c.rows, c.cols, true});
		ASSERT_TRUE(wait_until([&](const toy_terminal &t) {
			return t.text_at(0, 0) == c.drawn &&
			       t.text_at(c.at[0].first, c.at[0].second) == "a" &&
			       t.text_at(c.at[1].first, c.at[1].second) == "b" &&
			       t.text_at(c.at[2].first, c.at[2].second) == "c";
		}));
		EXPECT_EQ(shows().cells.size(), strlen(c.drawn) + 3)
			<< "stray text on the screen";
		ASSERT_EQ(write(master, "\x1b[B \r", 5), 5);
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, "b \n");
	}
}

// Keys typed while the menu waits for its first word act on nothing:
// they are dropped when it takes the terminal.
TEST_F(MenuPty, KeysTypedBeforeTheFirstScreenAreDropped)
{
	options o;
	o.input = "";
	o.more_input = true;
	start({}, o);
	ASSERT_EQ(write(master, " \r", 2), 2);
	int queued = 0;
	auto deadline = clock_type::now() + patience;
	while (queued == 0 && clock_type::now() < deadline) {
		ASSERT_EQ(ioctl(slave, TIOCINQ, &queued), 0);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ASSERT_GT(queued, 0);
	ASSERT_NO_FATAL_FAILURE(input_more("a\nb\n"));
	ASSERT_NO_FATAL_FAILURE(input_more(""));
	ASSERT_TRUE(wait_for(layout_end("b", 0, 0, "a")));
	ASSERT_NO_FATAL_FAILURE(key("\x1b[B", cup(0, 1) + US + "b"));
	ASSERT_EQ(write(master, "\r", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "\n");
}

// Backspace takes back a whole character, however many bytes it has.
TEST_F(MenuPty, BackspaceTakesBackAWholeCharacter)
{
	options o;
	o.locale = "C.UTF-8";
	start({"\xc3\xa9" "a", "x"}, o);
	ASSERT_TRUE(wait_for(layout_end("x", 0, 0, "\xc3\xa9" "a")));
	ASSERT_NO_FATAL_FAILURE(type_until("/\xc3\xa9\x7fx", [&](const toy_terminal &t) {
		return t.text_at(0, 23) == "/x" && t.text_at(76, 23) == "1/1";
	}));
	EXPECT_EQ(shows().text_at(0, 0), "x");
	ASSERT_EQ(write(master, "\x1b\x1b", 2), 2);
	finish();
	EXPECT_EQ(status, 0);
}

// The search line holds 256 bytes: a byte more, or a character that
// would not fit whole, is dropped.
TEST_F(MenuPty, SearchLineHoldsItsBytesAndNoMore)
{
	const std::string a256(256, 'a');
	const std::string a255(255, 'a');
	const struct {
		const char *locale;
		std::vector<std::string> words;
		std::string keys;
		const char *position;
	} cases[] = {
		{"C", {a256, a256 + "b"}, a256 + "b", "1/2"},
		{"C.UTF-8", {a255 + "\xc3\xa9", a255 + "x"}, a255 + "\xc3\xa9", "1/2"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.locale);
		TearDown();
		options o;
		o.locale = c.locale;
		start(c.words, o);
		ASSERT_TRUE(wait_for(US + a256.substr(0, 78) + ">"));
		ASSERT_NO_FATAL_FAILURE(type_until("/" + c.keys, [&](const toy_terminal &t) {
			return status_row(t, 24, 80).substr(76) ==
			       std::string(c.position) + " ";
		})) << testing::PrintToString(status_row(term, 24, 80));
		ASSERT_EQ(write(master, "\x1b\x1b", 2), 2);
		finish();
		EXPECT_EQ(status, 0);
	}
}

// PageUp on the first screen goes to the first column, in the same row.
TEST_F(MenuPty, PageUpOnTheFirstScreenKeepsTheRow)
{
	ASSERT_NO_FATAL_FAILURE(start_numbered(3000));
	const struct {
		std::string keys;
		int word, x, y;
	} steps[] = {
		{repeat("\x1b[B", 5) + repeat("\x1b[C", 3), 75, 30, 5},
		{"\x1b[5~", 6, 0, 5},
		{"\x1b[5~", 6, 0, 5},
		{"\x1b[C\x1b[B", 30, 10, 6},
		{"\x1b[5~", 7, 0, 6},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.keys);
		char pos[16];
		snprintf(pos, sizeof pos, "%4d/3000", step.word);
		ASSERT_NO_FATAL_FAILURE(type_until(step.keys, [&](const toy_terminal &t) {
			auto c = t.cells.find({step.x, step.y});
			return t.text_at(70, 23) == pos &&
			       t.text_at(step.x, step.y) == numbered(step.word) &&
			       c->second.underline;
		}));
	}
	ASSERT_EQ(write(master, "\x1b", 1), 1);
	finish();
	EXPECT_EQ(status, 0);
}

// With no word given and standard input a terminal, there is nothing to
// read the words from: the usage, status 2.
TEST_F(MenuPty, NoWordOnATerminalGivesTheUsage)
{
	start({"-n"});
	finish();
	EXPECT_EQ(status, 2);
	EXPECT_EQ(errors.rfind("usage: menu ", 0), 0u) << errors;
	EXPECT_EQ(result, "");
}

// Runs the menu in a session of its own, so without a controlling
// terminal, its standard input /dev/null or a pipe holding input; returns
// the exit status, or -1.
int run_alone(const std::vector<std::string> &words, const char *input,
	      std::string *said, std::string *wrote)
{
	int out[2], err[2], in[2];
	if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || pipe2(in, O_CLOEXEC)) {
		ADD_FAILURE() << "pipe";
		return -1;
	}
	std::vector<std::string> args = words;
	args.insert(args.begin(), MENU_BIN);
	std::vector<char *> argv;
	for (auto &a : args)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	pid_t pid = fork();
	if (pid < 0) {
		ADD_FAILURE() << "fork";
		return -1;
	}
	if (pid == 0) {
		as_started_by_a_shell();
		setsid();
		if (input) {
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
	// The menu may end without reading: the write then fails.
	if (input && write(in[1], input, strlen(input)) < 0) {
		EXPECT_EQ(errno, EPIPE);
	}
	close(in[1]);
	*said = drain(err[0]);
	*wrote = drain(out[0]);
	close(out[0]);
	close(err[0]);
	int st = reap(pid);
	return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The whole usage, as --help writes it: every option and key, and the
// exit statuses.
std::string usage_text()
{
	std::string said, wrote;
	EXPECT_EQ(run_alone({"--help"}, nullptr, &said, &wrote), 0);
	EXPECT_EQ(said, "");
	return wrote;
}

const char USAGE[] = "<usage>";

// Without words, or without a terminal to take the keys from, the menu
// says so on standard error and writes nothing on standard output, which
// its caller reads as the picked words.
TEST(MenuCommandLine, RefusesWithoutWordsOrTerminal)
{
	const std::string usage = usage_text();
	const struct {
		std::vector<std::string> words;
		const char *input; // nullptr: /dev/null
		int status;
		const char *says;
	} cases[] = {
		{{}, nullptr, 1, "menu: no word to choose from\n"},
		{{}, "\n\n\n", 1, "menu: no word to choose from\n"},
		{{"-n"}, "", 1, "menu: no word to choose from\n"},
		{{"--"}, nullptr, 1, "menu: no word to choose from\n"},
		{{"-f", ""}, "", 1, "menu: no word to choose from\n"},
		{{}, "a\nb\n", 1, "menu: no controlling terminal\n"},
		{{"a", "b"}, nullptr, 1, "menu: no controlling terminal\n"},
		{{"-0", "--", "-x"}, "y\n", 1, "menu: no controlling terminal\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.words) + " input " +
			     testing::PrintToString(c.input ? c.input : "none"));
		std::string said, wrote;
		EXPECT_EQ(run_alone(c.words, c.input, &said, &wrote), c.status);
		EXPECT_EQ(said, c.says == USAGE ? usage : c.says);
		EXPECT_EQ(wrote, "");
	}
}

// --help and --version answer on standard output and end with 0, before
// anything else is looked at; a mistake in the options gives the usage
// on standard error and 2. Nothing needs a terminal here.
TEST(MenuCommandLine, HelpVersionAndMistakes)
{
	const std::string usage = usage_text();
	ASSERT_EQ(usage.rfind("usage: menu ", 0), 0u) << usage;
	for (const char *mention :
	     {"-n, --lines", "-0, --null", "--read0", "--print0",
	      "-c, --cancel-status=STATUS", "--help",
	      "-s, --single", "-q, --query=TEXT", "-f, --filter=TEXT",
	      "--header=TEXT", "--height=N[%]", "--no-mouse", "Tab", "Ctrl-A", "Ctrl-D", "Ctrl-T", "Ctrl-L",
	      "Ctrl-C", "Ctrl-Z", "Ctrl-N", "Ctrl-P", "^term", "term$", "!term",
	      "--version", "--  ", "PageUp", "PageDown", "Home", "End", "Space",
	      "/ ", "Backspace", "Enter", "Escape", "Exit status", "128+N"}) {
		EXPECT_NE(usage.find(mention), std::string::npos) << mention;
	}
	const struct {
		std::vector<std::string> args;
		const char *input;
		int status;
		std::string wrote;
		std::string said_starts; // then the usage, when status is 2
	} cases[] = {
		{{"--help"}, nullptr, 0, usage, ""},
		{{"--help"}, "a\n", 0, usage, ""},
		{{"-n", "--help", "x"}, nullptr, 0, usage, ""},
		{{"--version"}, nullptr, 0, "menu " CHATKIT_VERSION "\n", ""},
		{{"--version", "--help"}, nullptr, 0, "menu " CHATKIT_VERSION "\n", ""},
		{{"--bogus", "a"}, nullptr, 2, "", "menu: "},
		{{"-x"}, nullptr, 2, "", "menu: "},
		{{"-c"}, nullptr, 2, "", "menu: "},
		{{"--null=1", "a"}, nullptr, 2, "",
		 "menu: the option --null takes no value\n"},
		{{"--nu=", "a"}, nullptr, 2, "", "menu: the option --nu takes no value\n"},
		{{"--help=x"}, nullptr, 2, "", "menu: the option --help takes no value\n"},
		{{"--bogus=1", "a"}, nullptr, 2, "", "menu: unknown option --bogus\n"},
		{{"--lines", "-x", "a"}, nullptr, 2, "", "menu: unknown option -x\n"},
		{{"-nx", "a"}, nullptr, 2, "", "menu: unknown option -x\n"},
		{{"-q"}, nullptr, 2, "", "menu: a value is missing after -q\n"},
		{{"--header"}, nullptr, 2, "", "menu: a value is missing after --header\n"},
		{{"-q", std::string(257, 'q'), "a"}, nullptr, 2, "",
		 "menu: the query is longer than 256 bytes\n"},
		{{"-c", "x", "a"}, nullptr, 2, "", "menu: the cancel status"},
		{{"-c", "256", "a"}, nullptr, 2, "", "menu: the cancel status"},
		{{"--cancel-status=-1", "a"}, nullptr, 2, "", "menu: the cancel status"},
		{{"--cancel-status", "1x", "a"}, nullptr, 2, "", "menu: the cancel status"},
		{{"--height=0", "a"}, nullptr, 2, "", "menu: the height is"},
		{{"--height=101%", "a"}, nullptr, 2, "", "menu: the height is"},
		{{"--height=5x", "a"}, nullptr, 2, "", "menu: the height is"},
		{{"--height=-3", "a"}, nullptr, 2, "", "menu: the height is"},
		{{"--height", "%", "a"}, nullptr, 2, "", "menu: the height is"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		std::string said, wrote;
		EXPECT_EQ(run_alone(c.args, c.input, &said, &wrote), c.status);
		EXPECT_EQ(wrote, c.wrote);
		if (c.status == 2) {
			EXPECT_EQ(said.rfind(c.said_starts, 0), 0u) << said;
			ASSERT_GE(said.size(), usage.size());
			EXPECT_EQ(said.substr(said.size() - usage.size()), usage);
		} else {
			EXPECT_EQ(said, "");
		}
	}
}


// -f writes, without a terminal, the words that a search shows, in
// their order and the output form in force; status 1 when none. It is
// also how a script sees where the options end: at the first word.
TEST(MenuCommandLine, FilterWritesWhatTheSearchShows)
{
	const struct {
		std::vector<std::string> args;
		const char *input; // nullptr: /dev/null
		const char *locale;
		int status;
		std::string wrote;
	} cases[] = {
		{{"-f", "al", "Alpha", "beta", "ALPHABET"}, nullptr, "C", 0,
		 "Alpha ALPHABET \n"},
		{{"-n", "--filter=^b !x$", "--", "bx", "-b", "b", "ab"}, nullptr, "C",
		 0, "b\n"},
		{{"--print0", "-f", "a b"}, "ab\nba\nb\n", "C", 0,
		 std::string("ab\0ba\0", 6)},
		{{"-s", "-n", "-f", "a"}, "b\nab\nba\n", "C", 0, "ab\n"},
		{{"-f", "zz", "a"}, nullptr, "C", 1, ""},
		{{"-n", "-f", "\xc3\xa9"}, "CAF\xc3\x89\ncafe\n", "C.UTF-8", 0,
		 "CAF\xc3\x89\n"},
		{{"-n", "-f", "\xc3\xa9"}, "CAF\xc3\x89\ncafe\n", "C", 1, ""},
		// The options end at the first word: what follows is words.
		{{"-f", "", "a", "-n", "--", "-0"}, nullptr, "C", 0,
		 "a -n -- -0 \n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.locale);
		std::string said, wrote;
		setenv("LC_ALL", c.locale, 1);
		EXPECT_EQ(run_alone(c.args, c.input, &said, &wrote), c.status);
		unsetenv("LC_ALL");
		EXPECT_EQ(wrote, c.wrote);
		EXPECT_EQ(said, "");
	}
}

}
