// The menu's fields (--delimiter, --nth, --with-nth), the lines of its
// header (--header-lines) and the ways out that need no screen
// (--select-1, --exit-0) or write the search (--print-query): the real
// program, in a pseudo-terminal where it draws, as in menu_pty_test.cpp.
#include "pty_harness.h"

namespace {

class MenuFields : public MenuPty {
};

// Columns with a blank-aligned layout, as ps writes them.
const char *const listing = "  x1 y1 z1\n"
			    "  x2 y2 z2 w2\n"
			    "x3\n";

// The search looks at the fields --nth names and the whole line is
// written: with -f, every line the search shows, without a terminal.
TEST_F(MenuFields, TheSearchLooksAtTheFieldsOfTheList)
{
	const std::string l1 = "  x1 y1 z1\n", l2 = "  x2 y2 z2 w2\n",
			  l3 = "x3\n";
	const struct {
		std::vector<std::string> options;
		std::string input;
		std::string result; // "" for none: status 1
	} cases[] = {
		{{"--nth=2", "-f", "^y"}, listing, l1 + l2},
		{{"--nth=2", "-f", "2"}, listing, l2},
		{{"--nth=-1", "-f", "2$"}, listing, l2},
		{{"--nth=-1", "-f", "^x"}, listing, l3},
		{{"--nth=2..", "-f", "x"}, listing, ""},
		{{"--nth=2..", "-f", "z"}, listing, l1 + l2},
		{{"--nth=..2", "-f", "y"}, listing, l1 + l2},
		{{"--nth=..2", "-f", "z"}, listing, ""},
		{{"--nth=2..3", "-f", "z2"}, listing, l2},
		{{"--nth=2..3", "-f", "w"}, listing, ""},
		{{"--nth=1,3", "-f", "^x1 z1$"}, listing, l1},
		{{"--nth=3,1", "-f", "^z1 x1$"}, listing, l1},
		{{"--nth=1,-1", "-f", "w"}, listing, l2},
		{{"--nth=..", "-f", "w2"}, listing, l2},
		{{"--nth=-2..", "-f", "^y"}, listing, l1},
		{{"--nth=5", "-f", "x"}, listing, ""},
		// No --nth: the whole line, its blanks too.
		{{"-f", "^x"}, listing, l3},
		// The header is never searched nor written.
		{{"--header-lines=1", "--nth=2", "-f", "y"}, listing, l2},
		{{"--header-lines=3", "-f", "x"}, listing + std::string("x4\n"),
		 "x4\n"},
		// A delimiter: the texts between, joined by it. The fields
		// matching alike, the shorter line comes first.
		{{"-d:", "--nth=2", "-f", "^b$"}, "a:b:c\n::c\na:b\n",
		 "a:b\na:b:c\n"},
		{{"-d:", "--nth=3", "-f", "c"}, "a:b:c\n::c\na:b\n",
		 "::c\na:b:c\n"},
		{{"-d:", "--nth=1,3", "-f", "^a:c$"}, "a:b:c\n::c\na:b\n",
		 "a:b:c\n"},
		{{"--delimiter=:", "--nth=1..2", "-f", "^:$"}, "a:b:c\n::c\na:b\n",
		 "::c\n"},
		{{"-d", ", ", "--nth=2", "-f", "^y,z$"}, "x, y,z\nx,y, z\n",
		 "x, y,z\n"},
		// One blank a delimiter: two make an empty field between.
		{{"-d", " ", "--nth=3", "-f", "^b"}, "a  b\na b\n", "a  b\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.options));
		TearDown();
		std::vector<std::string> args = {"-n"};
		args.insert(args.end(), c.options.begin(), c.options.end());
		options o;
		o.input = c.input.c_str();
		start(args, o);
		finish();
		EXPECT_EQ(status, c.result.empty() ? 1 : 0);
		EXPECT_EQ(result, c.result);
		EXPECT_EQ(errors, "");
	}
}

// What is not a list of fields, a count of lines or a delimiter is a
// mistake: status 2, the reason, then the usage.
TEST_F(MenuFields, MistakesInTheFieldOptions)
{
	const struct {
		std::string option;
		const char *reason;
	} cases[] = {
		{"--nth=0", "menu: a list of fields is like"},
		{"--nth=", "menu: a list of fields is like"},
		{"--nth=1,", "menu: a list of fields is like"},
		{"--with-nth=,1", "menu: a list of fields is like"},
		{"--nth=1..2..3", "menu: a list of fields is like"},
		{"--nth=1-2", "menu: a list of fields is like"},
		{"--nth=--1", "menu: a list of fields is like"},
		{"--nth=x", "menu: a list of fields is like"},
		{"--with-nth=1.2", "menu: a list of fields is like"},
		{"--header-lines=-1", "menu: the header lines are a number"},
		{"--header-lines=1x", "menu: the header lines are a number"},
		{"--header-lines=99999999999", "menu: the header lines are a number"},
		{"--delimiter=", "menu: the delimiter is empty"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.option);
		TearDown();
		start({c.option, "a"});
		finish();
		EXPECT_EQ(status, 2);
		EXPECT_EQ(errors.rfind(c.reason, 0), 0u) << errors;
		EXPECT_NE(errors.find("usage: menu"), std::string::npos);
		EXPECT_EQ(result, "");
	}
}

// ps's columns: the header line above the words, never picked, searched
// or counted; --with-nth shows the fields from the second on, aligned by
// the blanks they keep, and lays the columns out by what is shown; Enter
// writes the whole line.
TEST_F(MenuFields, HeaderLinesAndShownFieldsWriteTheWholeLine)
{
	const char *ps = "  PID USER COMMAND\n"
			 "    1 root init\n"
			 "  200 bob  vim\n"
			 " 3000 root bash\n";
	options o;
	o.input = ps;
	o.rows = 6;
	start({"-n", "--header-lines=1", "--with-nth=2..", "--header=procs"}, o);
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(0, 0) == "procs" &&
		       t.text_at(0, 1) == " USER COMMAND" &&
		       word_is(t, 0, 2, " root init", true) &&
		       word_is(t, 0, 3, " bob  vim", false) &&
		       word_is(t, 0, 4, " root bash", false);
	}));
	// Three words fit: no status row.
	EXPECT_EQ(shows().text_at(0, 5), "");
	// "o" is in the header's COMMAND too: the count is of the words.
	ASSERT_NO_FATAL_FAILURE(type_until("o", [](const toy_terminal &t) {
		return t.text_at(0, 5) == "/o" && t.text_at(76, 5) == "1/3" &&
		       t.text_at(0, 1) == " USER COMMAND";
	}));
	// "ob" is fuzzy: " root bash" holds an o, then a b, too; "bob"
	// holds them together and is the best, first and under the cursor.
	ASSERT_NO_FATAL_FAILURE(type_until("b", [](const toy_terminal &t) {
		return t.text_at(0, 5) == "/ob" && t.text_at(76, 5) == "1/2" &&
		       word_is(t, 0, 2, " bob  vim", true) &&
		       word_is(t, 0, 3, " root bash", false);
	}));
	ASSERT_EQ(write(master, "\r \r", 3), 3);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "  200 bob  vim\n");
	expect_settings_given_back();
}

// The columns are as wide as what is shown: long hidden fields take no
// room. In 3 rows, six words of two letters shown stand in two columns.
TEST_F(MenuFields, ColumnsAreAsWideAsTheShownFields)
{
	std::string input;
	for (int i = 1; i <= 6; i++)
		input += "w" + std::to_string(i) + ":" + std::string(100, 'x') + "\n";
	options o;
	o.input = input.c_str();
	o.rows = 3;
	start({"-d:", "--with-nth=1", "--nth=2"}, o);
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return word_is(t, 0, 0, "w1", true) && t.text_at(7, 0) == "w4" &&
		       t.text_at(7, 2) == "w6";
	}));
	EXPECT_EQ(shows().cells.size(), 12u) << "only the shown fields";
	// The search looks at the hidden field alone.
	ASSERT_NO_FATAL_FAILURE(type_until("w", [](const toy_terminal &t) {
		return t.text_at(0, 2) == "/w" && t.text_at(71, 2) == "no match";
	}));
	ASSERT_EQ(write(master, "\x1b\x1b", 2), 2);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "");
}

// Arguments may be the header's too; with nothing left under it there is
// no word to choose from.
TEST_F(MenuFields, HeaderLinesOfTheArguments)
{
	start({"--header-lines=2", "h1", "h2", "a", "b"});
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(0, 0) == "h1" && t.text_at(0, 1) == "h2" &&
		       word_is(t, 0, 2, "a", true) && word_is(t, 0, 3, "b", false);
	}));
	ASSERT_EQ(write(master, "\x1b[A\x1b[A \r", 8), 8);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "a \n");

	for (const char *input : {"h\n", "h", ""}) {
		SCOPED_TRACE(testing::PrintToString(input));
		TearDown();
		options o;
		o.input = input;
		start({"--header-lines=1"}, o);
		finish();
		EXPECT_EQ(status, 1);
		EXPECT_EQ(errors, "menu: no word to choose from\n");
		EXPECT_EQ(screen, "");
	}
}

// A header line that comes in pieces is the header's whole, and the
// words after it come as ever.
TEST_F(MenuFields, HeaderLineThatComesInPieces)
{
	options o;
	o.input = "NA";
	o.more_input = true;
	start({"--header-lines=1"}, o);
	ASSERT_NO_FATAL_FAILURE(input_more("ME\na"));
	ASSERT_NO_FATAL_FAILURE(input_more("b\nc\n"));
	ASSERT_TRUE(wait_until([](const toy_terminal &t) {
		return t.text_at(0, 0) == "NAME" && word_is(t, 0, 1, "ab", true) &&
		       word_is(t, 0, 2, "c", false);
	}));
	ASSERT_NO_FATAL_FAILURE(input_more(""));
	ASSERT_EQ(write(master, "\x1b[B \r", 5), 5);
	finish();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(result, "c \n");
}

// --select-1 and --exit-0 decide by the starting search, once the whole
// input is in, and draw nothing when they decide; --print-query writes
// the search first, ended as each word is. None of them needs a
// terminal when it decides.
TEST_F(MenuFields, ExitsThatTheStartingSearchDecides)
{
	using namespace std::string_literals;
	const struct {
		std::vector<std::string> options;
		std::string input;
		int status;
		std::string result;
		const char *errors = nullptr;
	} cases[] = {
		{{"--select-1", "-q", "b"}, "a\nb\nc\n", 0, "b \n"},
		{{"--select-1", "-n"}, "only\n", 0, "only\n"},
		{{"--select-1", "-s", "-q", "^c"}, "a\nb\nc\n", 0, "c \n"},
		{{"--select-1", "-q", "b", "--print-query", "-n"}, "a\nb\n", 0,
		 "b\nb\n"},
		{{"--select-1", "-q", "b", "--print-query", "-0"}, "a\0b\0"s,
		 0, "b\0b\0"s},
		{{"--select-1", "-q", "y", "--print-query"}, "x\ny\n", 0, "y y \n"},
		{{"--exit-0", "-q", "z"}, "a\nb\n", 1, ""},
		{{"--exit-0", "--select-1", "-q", "z"}, "a\nb\n", 1, ""},
		{{"--select-1", "--exit-0", "-q", "a"}, "a\nb\n", 0, "a \n"},
		// The header's line is not a word to pick.
		{{"--select-1", "--header-lines=1", "-q", "h"}, "h\nb\n", 1, "",
		 "menu: no controlling terminal\n"},
		{{"--select-1", "--header-lines=1", "--exit-0", "-q", "h"},
		 "h\nb\n", 1, ""},
		{{"--select-1", "--header-lines=1"}, "h\nb\n", 0, "b \n"},
		// The fields the search looks at; the whole line written.
		{{"--select-1", "--nth=2", "-q", "1", "-n"}, "1 a\n2 b1\n", 0,
		 "2 b1\n"},
		// -f writes its search first too.
		{{"-f", "b", "--print-query", "-n"}, "a\nb\nbb\n", 0, "b\nb\nbb\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.options));
		TearDown();
		options o;
		o.input = c.input.data();
		o.input_size = c.input.size();
		// No controlling terminal: a menu that went on to draw ends
		// with a message.
		o.ctty = false;
		o.no_terminal = true;
		start(c.options, o);
		finish();
		EXPECT_EQ(status, c.status);
		EXPECT_EQ(result, c.result);
		EXPECT_EQ(errors, c.errors ? c.errors : "");
		EXPECT_EQ(screen, "");
	}
}

// When the starting search shows more than one word, or none without
// --exit-0, the menu runs as ever; --print-query writes the search in
// force at Enter, even an empty one, and Escape writes nothing.
TEST_F(MenuFields, PrintQueryOnEnter)
{
	const struct {
		std::vector<std::string> options;
		std::string keys;
		int status;
		std::string result;
	} cases[] = {
		{{"--select-1", "--print-query", "-n"}, "b\r\x1b[B \r", 0,
		 "b\nbb\n"},
		{{"--select-1", "--print-query", "-q", "b"}, " \r", 0, "b b \n"},
		{{"--exit-0", "--print-query", "-q", "a", "-s"}, "\r", 0,
		 "a a \n"},
		{{"--print-query", "-n"}, "\r", 0, "\n"},
		{{"--print-query", "-c", "3"}, "b\r\x1b\x1b", 3, ""},
		{{"--select-1", "-q", "z", "-n"}, "\x1b\r", 0, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.options) + " " +
			     testing::PrintToString(c.keys));
		TearDown();
		std::vector<std::string> args = c.options;
		for (const char *w : {"a", "b", "bb"})
			args.push_back(w);
		start(args);
		ASSERT_TRUE(wait_for(CIVIS));
		ASSERT_TRUE(wait_until([](const toy_terminal &t) {
			return !t.cells.empty();
		}));
		ASSERT_NO_FATAL_FAILURE(type(c.keys));
		finish();
		EXPECT_EQ(status, c.status);
		EXPECT_EQ(result, c.result);
		expect_settings_given_back();
	}
}

// --enter-picks: one Enter ends the menu, on the search line too, with
// the selected words, or the word under the cursor when none is.
TEST_F(MenuFields, EnterPicksTheCursorsWordWhenNoneIsSelected)
{
	using namespace std::string_literals;
	const struct {
		std::vector<std::string> options;
		std::string keys;
		std::string result;
	} cases[] = {
		{{"-n"}, "\r", "a\n"},
		{{"-n"}, "\x1b[B\r", "b\n"},
		{{"-n"}, " \x1b[B\r", "a\n"},
		{{"-n"}, "bb\r", "bb\n"},
		{{"-n"}, "b\t\t\r", "b\nbb\n"},
		{{"-n"}, "z\r\x1b\x1b", ""},
		{{"-0"}, "\r", "a\0"s},
		{{}, "/b\r", "b \n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.options) + " " +
			     testing::PrintToString(c.keys));
		TearDown();
		std::vector<std::string> args = c.options;
		args.push_back("--enter-picks");
		for (const char *w : {"a", "b", "bb"})
			args.push_back(w);
		start(args);
		ASSERT_TRUE(wait_for(layout_end("bb", 0, 0, "a")));
		ASSERT_NO_FATAL_FAILURE(type(c.keys));
		finish();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(result, c.result);
		expect_settings_given_back();
	}
}

}  // namespace
