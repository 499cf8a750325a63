// The menu's routines linked from the archive and run without a terminal:
// descriptor 0 is /dev/null, so show_elements' size request fails and the
// window size set by the test stands; descriptor 1 goes to a file that a
// toy terminal plays back.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu.h"
#include "test_caps.h"

namespace {

struct pos {
	int x;
	int y;
};

class MenuUnit : public ::testing::Test {
protected:
	int saved_in = -1;
	int saved_out = -1;
	int capture = -1;
	std::vector<std::string> words;
	std::vector<char *> argv;

	void SetUp() override
	{
		char name[] = "/tmp/menu-unit-XXXXXX";

		saved_in = dup(0);
		saved_out = dup(1);
		int null = open("/dev/null", O_RDONLY);
		ASSERT_GE(null, 0);
		if (null != 0) {
			dup2(null, 0);
			close(null);
		}
		capture = mkstemp(name);
		ASSERT_GE(capture, 0);
		unlink(name);
		gl_env = menu_env{};
		use_test_caps();
	}

	void TearDown() override
	{
		dup2(saved_in, 0);
		dup2(saved_out, 1);
		close(saved_in);
		close(saved_out);
		close(capture);
		free(gl_env.elements);
		gl_env = menu_env{};
	}

	void setup(const std::vector<std::string> &w)
	{
		words = w;
		argv.clear();
		for (auto &s : words)
			argv.push_back(&s[0]);
		argv.push_back(nullptr);
		setup_elements((int)words.size(), argv.data());
	}

	// Runs f with descriptor 1 on the capture file; returns what it drew.
	template <class F> std::string draw(F f)
	{
		off_t start = lseek(capture, 0, SEEK_END);

		fflush(stdout);
		dup2(capture, 1);
		f();
		dup2(saved_out, 1);
		off_t end = lseek(capture, 0, SEEK_END);
		std::string bytes((size_t)(end - start), '\0');
		if (pread(capture, &bytes[0], bytes.size(), start) < 0)
			bytes.clear();
		return bytes;
	}

	void layout(int rows, int cols)
	{
		gl_env.win.ws_row = (unsigned short)rows;
		gl_env.win.ws_col = (unsigned short)cols;
		draw(show_elements);
	}

	std::string everything()
	{
		off_t end = lseek(capture, 0, SEEK_END);
		std::string bytes((size_t)end, '\0');
		if (pread(capture, &bytes[0], bytes.size(), 0) < 0)
			bytes.clear();
		return bytes;
	}

	// The screen shows every element at its place, underlined exactly
	// when it is the cursor element, in standout exactly when selected,
	// and nothing else.
	void expect_screen_right()
	{
		toy_terminal s;
		size_t cells = 0;

		s.play(everything());
		ASSERT_TRUE(s.ok) << s.error;
		for (int i = 0; i < gl_env.count; i++) {
			const menu_element &e = gl_env.elements[i];
			SCOPED_TRACE("element " + std::to_string(i));
			EXPECT_EQ(s.text_at(e.x, e.y), e.text);
			for (int k = 0; k < e.length; k++) {
				auto it = s.cells.find({e.x + k, e.y});
				ASSERT_NE(it, s.cells.end());
				EXPECT_EQ(it->second.standout, e.selected != 0);
				EXPECT_EQ(it->second.underline, i == gl_env.cursor);
			}
			cells += (size_t)e.length;
		}
		EXPECT_EQ(s.cells.size(), cells) << "stray text on the screen";
	}
};

struct layout_case {
	const char *name;
	int rows;
	int cols;
	std::vector<std::string> words;
	bool too_small;
	std::vector<pos> expected;
};

TEST_F(MenuUnit, LayoutPlacesColumnByColumn)
{
	const layout_case cases[] = {
		{"3x80 example", 3, 80, {"a", "bb", "c", "dddd", "e"}, false,
		 {{0, 0}, {0, 1}, {0, 2}, {7, 0}, {7, 1}}},
		{"9 bytes in 10 columns", 24, 10, {"123456789"}, false, {{0, 0}}},
		{"10 bytes in 10 columns", 24, 10, {"1234567890"}, true, {}},
		{"gap of 5, last column empty", 1, 10, {"abc", "de"}, true, {}},
		{"gap of 5 in 11 columns", 1, 11, {"abc", "de"}, false,
		 {{0, 0}, {8, 0}}},
		{"0 rows: one element per column", 0, 80, {"a", "bb", "ccc"},
		 false, {{5, 0}, {11, 0}, {18, 0}}},
		{"bytes, not characters", 1, 80, {"\xc3\xa9t\xc3\xa9", "x"},
		 false, {{0, 0}, {10, 0}}},
		{"empty menu", 24, 80, {}, false, {}},
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		SetUp();
		setup(c.words);
		layout(c.rows, c.cols);
		EXPECT_EQ(gl_env.too_small, c.too_small ? 1 : 0);
		if (c.too_small) {
			toy_terminal s;
			s.play(everything());
			ASSERT_TRUE(s.ok) << s.error;
			EXPECT_EQ(s.text_at(0, 0), "Please enlarge the window.");
			EXPECT_EQ(s.cells.size(), 26u);
			continue;
		}
		ASSERT_EQ(gl_env.count, (int)c.expected.size());
		for (size_t i = 0; i < c.expected.size(); i++) {
			EXPECT_EQ(gl_env.elements[i].x, c.expected[i].x) << i;
			EXPECT_EQ(gl_env.elements[i].y, c.expected[i].y) << i;
		}
		expect_screen_right();
	}
}

TEST_F(MenuUnit, FailedLayoutKeepsFormerPlacesOfTheRest)
{
	setup({"a", "bb", "c", "dddd", "e"});
	layout(1, 80);
	ASSERT_EQ(gl_env.too_small, 0);
	layout(2, 8);
	ASSERT_EQ(gl_env.too_small, 1);
	const pos expected[] = {{0, 0}, {0, 1}, {13, 0}, {19, 0}, {28, 0}};
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(gl_env.elements[i].x, expected[i].x) << i;
		EXPECT_EQ(gl_env.elements[i].y, expected[i].y) << i;
	}
	// A larger window brings every element back.
	layout(3, 80);
	EXPECT_EQ(gl_env.too_small, 0);
	EXPECT_EQ(gl_env.elements[3].x, 7);
	expect_screen_right();
}

// Columns of 3: {0 1 2} at x 0, {3 4 5} at x 7, {6} at x 14.
TEST_F(MenuUnit, CursorMovesInColumnMajorOrder)
{
	struct move_case {
		int from;
		void (*move)(void);
		const char *name;
		int to;
	} cases[] = {
		{1, right, "right", 4},
		{4, right, "right into a shorter column", 6},
		{6, right, "right in the last column", 6},
		{6, left, "left", 3},
		{5, left, "left", 2},
		{0, left, "left in the first column", 0},
		{0, up, "up at the first", 0},
		{3, up, "up across columns", 2},
		{2, down, "down across columns", 3},
		{6, down, "down at the last", 6},
	};

	setup({"aa", "bb", "cc", "dd", "ee", "ff", "gg"});
	layout(3, 80);
	ASSERT_EQ(gl_env.elements[6].x, 14);
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.name) + " from " +
			     std::to_string(c.from));
		gl_env.cursor = c.from;
		draw(show_elements);
		std::string out = draw(c.move);
		EXPECT_EQ(gl_env.cursor, c.to);
		expect_screen_right();
		// At the outer edges nothing is drawn, except down at the last
		// element, which select_element needs redrawn.
		if (c.from == c.to && c.move != down) {
			EXPECT_EQ(out, "");
		}
	}
}

TEST_F(MenuUnit, NothingMovesOrTogglesWithoutAScreen)
{
	void (*const moves[])(void) = {up, down, left, right, select_element};

	setup({"a", "b"});
	layout(1, 3);
	ASSERT_EQ(gl_env.too_small, 1);
	for (auto move : moves) {
		EXPECT_EQ(draw(move), "");
		EXPECT_EQ(gl_env.cursor, 0);
		EXPECT_EQ(gl_env.elements[0].selected, 0);
	}
	free(gl_env.elements);
	setup({});
	layout(24, 80);
	for (auto move : moves) {
		EXPECT_EQ(draw(move), "");
		EXPECT_EQ(gl_env.cursor, 0);
	}
}

// Every drawing leaves the screen right, whatever came before it: no
// rendition of one element leaks onto the next one drawn.
TEST_F(MenuUnit, MarksNeverLeak)
{
	setup({"a", "bb", "c", "dddd", "e"});
	layout(3, 80);
	expect_screen_right();
	struct step {
		const char *name;
		std::function<void()> action;
		int cursor;
	} steps[] = {
		{"select a", select_element, 1},
		{"right", right, 4},
		{"select the last", select_element, 4},
		{"up", up, 3},
		{"select dddd", select_element, 4},
		{"deselect e", select_element, 4},
		{"left", left, 1},
		{"up", up, 0},
		{"relayout", show_elements, 0},
		{"down", down, 1},
		{"relayout in one row, twice as the program does",
		 [] {
			 gl_env.win.ws_row = 1;
			 show_elements();
			 show_elements();
		 },
		 1},
	};
	for (const auto &s : steps) {
		SCOPED_TRACE(s.name);
		draw(s.action);
		EXPECT_EQ(gl_env.cursor, s.cursor);
		expect_screen_right();
	}
	EXPECT_EQ(gl_env.elements[0].selected, 1);
	EXPECT_EQ(gl_env.elements[3].selected, 1);
	EXPECT_EQ(gl_env.elements[4].selected, 0);
}

// The cursor element is drawn after every element where it stands at that
// moment: a layout that moves it leaves a copy at its former place, which
// only a second layout wipes.
TEST_F(MenuUnit, LayoutThatMovesTheCursorElementLeavesAFormerCopy)
{
	setup({"a", "bb", "c"});
	layout(3, 80);
	gl_env.cursor = 1;
	layout(1, 80);
	toy_terminal s;
	s.play(everything());
	ASSERT_TRUE(s.ok) << s.error;
	EXPECT_EQ(s.text_at(0, 1), "bb");
	EXPECT_EQ(s.text_at(6, 0), "bb");
	layout(1, 80);
	expect_screen_right();
}

TEST_F(MenuUnit, SetupKeepsTheCallersWords)
{
	setup({"one", "", "three"});
	ASSERT_EQ(gl_env.count, 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(gl_env.elements[i].text, argv[i]);
		EXPECT_EQ(gl_env.elements[i].length, (int)words[i].size());
		EXPECT_EQ(gl_env.elements[i].width, (int)words[i].size());
		EXPECT_EQ(gl_env.elements[i].selected, 0);
	}
	gl_env.cursor = 2;
	free(gl_env.elements);
	setup({"x"});
	EXPECT_EQ(gl_env.cursor, 2) << "setup_elements leaves the cursor";
}

TEST_F(MenuUnit, RestoreTouchesNothingThatWasNotSaved)
{
	int pipefd[2];
	struct stat before, after;

	ASSERT_EQ(pipe(pipefd), 0);
	fstat(pipefd[1], &before);
	dup2(pipefd[1], 1);
	gl_env.cl = nullptr;
	restore_term();
	fstat(1, &after);
	dup2(saved_out, 1);
	close(pipefd[1]);
	EXPECT_EQ(before.st_ino, after.st_ino) << "descriptor 1 was replaced";
	char buf[16];
	EXPECT_EQ(read(pipefd[0], buf, sizeof buf), 0) << "something was drawn";
	close(pipefd[0]);
}

TEST_F(MenuUnit, QuitTermIgnoresOtherKeys)
{
	const char *keys[] = {nullptr, "", "\x03", "\r", "\x1b\x1b", "\n\n",
			      "q", "\x1b[F"};

	setup({"a"});
	for (const char *k : keys) {
		EXPECT_EQ(draw([k] { quit_term(k); char_check(k); }), "")
			<< (k ? k : "NULL");
	}
}

}

namespace {

// The keys that key_length cuts bytes into, and what is left over as the
// start of an escape sequence still to be finished.
std::pair<std::vector<std::string>, std::string> split(const std::string &b)
{
	std::vector<std::string> keys;
	int at = 0;
	int n = (int)b.size();

	while (at < n) {
		int length = key_length(b.data() + at, n - at);
		if (length == 0)
			return {keys, b.substr((size_t)at)};
		EXPECT_LE(length, n - at);
		EXPECT_LE(length, MENU_KEY_MAX);
		keys.push_back(b.substr((size_t)at, (size_t)length));
		at += length;
	}
	return {keys, ""};
}

TEST(MenuKeys, OneReadIsCutIntoItsKeys)
{
	using keys = std::vector<std::string>;
	// One byte short of the longest key.
	const std::string csi = "\x1b[" + std::string(MENU_KEY_MAX - 3, '1');
	const struct {
		std::string bytes;
		keys whole;
		std::string left;
	} cases[] = {
		{"\x1b[B\x1b[B", {"\x1b[B", "\x1b[B"}, ""},
		{"  \n", {" ", " ", "\n"}, ""},
		{"\x1b[1;5B ", {"\x1b[1;5B", " "}, ""},
		{"\x1b[?1;2$y\x1b[A", {"\x1b[?1;2$y", "\x1b[A"}, ""},
		{"\x1bx\x1b[A", {"\x1bx", "\x1b[A"}, ""},
		{"\x1bOP\x1bOB", {"\x1bOP", "\x1bOB"}, ""},
		{"\x1b\x1b[A", {"\x1b", "\x1b[A"}, ""},
		{"\x1b\n", {"\x1b", "\n"}, ""},
		{"\x1b[\x1b[A", {"\x1b[", "\x1b[A"}, ""},
		{"\x1b[12\n ", {"\x1b[12", "\n", " "}, ""},
		{"\x1b[1 2A", {"\x1b[1 ", "2", "A"}, ""},
		{"\x1bO\x03", {"\x1bO", "\x03"}, ""},
		{"\xc3\xa9", {"\xc3", "\xa9"}, ""},
		{std::string("\0 ", 2), {std::string(1, '\0'), " "}, ""},
		{"\x1b", {}, "\x1b"},
		{"\x1b[", {}, "\x1b["},
		{"a\x1b[1;", {"a"}, "\x1b[1;"},
		{"\x1bO", {}, "\x1bO"},
		{csi, {}, csi},
		{csi + "A", {csi + "A"}, ""},
		{csi + "1A", {csi + "1", "A"}, ""},
		// One parameter byte longer than the longest key: cut after
		// MENU_KEY_MAX bytes, the rest keys of their own.
		{csi + "11A", {csi + "1", "1", "A"}, ""},
		// The last final byte, '~': Delete, PageUp, PageDown.
		{"\x1b[3~", {"\x1b[3~"}, ""},
		{"\x1b[5~\x1b[6~ ", {"\x1b[5~", "\x1b[6~", " "}, ""},
		{"\x1b[3;5~x", {"\x1b[3;5~", "x"}, ""},
		{"\x1b[3\x7f", {"\x1b[3", "\x7f"}, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.bytes));
		auto got = split(c.bytes);
		EXPECT_EQ(got.first, c.whole);
		EXPECT_EQ(got.second, c.left);
	}
	EXPECT_EQ(key_length("x", 0), 0);
	EXPECT_EQ(key_length("x", -1), 0);
}

class MenuLocale : public ::testing::Test {
protected:
	void TearDown() override { setlocale(LC_CTYPE, "C"); }
};

TEST_F(MenuLocale, WidthIsWhatTheScreenShows)
{
	const std::string wide = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
				 "\xe6\x97\xa5\xe6\x9c\xac";
	const struct {
		std::string word;
		int in_c;
		int in_utf8;
	} cases[] = {
		{"", 0, 0},
		{"abc", 3, 3},
		{"a\x1b[2Jb", 7, 7},
		{"\x7f\x01", 4, 4},
		{wide, 22, 9},                // in C, 0x97 and 0x9c are C1
		{"e\xcc\x81", 6, 1},          // a combining mark takes none
		{"\xff", 1, 4},               // not UTF-8: "\xff"
		{"\xe6\x97", 5, 8},           // cut short: "\xHH" a byte
		{"\xc3\n", 3, 6},             // broken by a control byte
		{"\xc2\x9b", 5, 4},           // U+009B, a C1 control: "M-^["
		{"\xc2\x80\xc2\x9f", 10, 8},   // the first and the last
		{"\xc2\xa0", 2, 1},           // U+00A0 is no control
		{"\x9b", 4, 4},               // a C1 byte: not UTF-8, "\x9b"
		{"\xcd\xb8", 2, 1},           // unassigned: no width, one mark
		{std::string(100000, 'a'), MENU_WIDTH_MAX + 1, MENU_WIDTH_MAX + 1},
		{std::string(40000, '\x01'), MENU_WIDTH_MAX + 1, MENU_WIDTH_MAX + 1},
	};
	for (const char *locale : {"C", "C.UTF-8"}) {
		ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr) << locale;
		for (const auto &c : cases) {
			SCOPED_TRACE(std::string(locale) + " " +
				     testing::PrintToString(c.word.substr(0, 16)));
			EXPECT_EQ(word_width(c.word.c_str()),
				  locale[1] ? c.in_utf8 : c.in_c);
		}
	}
}

// In a single-byte locale every byte is a character: the C0 controls
// in caret notation, the C1 ones (0x80-0x9F) as "M-" and the caret
// notation of the byte less 0x80.
TEST_F(MenuUnit, ControlBytesAreDrawnInCaretNotation)
{
	for (int c = 1; c < 256; c++) {
		char word[] = {'<', (char)c, '>', '\0'};
		std::string expected = "<";
		if (c >= 0x80 && c <= 0x9f)
			expected += std::string("M-^") + (char)((c - 0x80) ^ 0x40);
		else if (c < 0x20 || c == 0x7f)
			expected += std::string("^") + (char)(c ^ 0x40);
		else
			expected += (char)c;
		expected += ">";
		EXPECT_EQ(draw([&] { draw_text(word); }), expected) << c;
	}
}

// In UTF-8 the C1 controls are the characters U+0080-U+009F; a byte of
// 0x80-0x9F in another character is no control, and alone it is a byte
// that decodes to nothing, drawn as "\x9b" as every such byte is; a cut
// word never ends inside a notation: it stands for one character.
TEST_F(MenuUnit, C1ControlsInUtf8AreDrawnInNotation)
{
	const struct {
		std::string word;
		int columns; // -1: whole
		std::string drawn;
	} cases[] = {
		{"a\xc2\x9b" "2J", -1, "aM-^[2J"},
		{"\xc2\x85\xc2\x9d\xc2\x80", -1, "M-^EM-^]M-^@"},
		{"\xc3\x85\xe2\x80\x9c", -1, "\xc3\x85\xe2\x80\x9c"},
		{"\x9b", -1, "\\x9b"},
		{"a\x9d" "b\xe6\x97", -1, "a\\x9db\\xe6\\x97"},
		{"\xc3(", -1, "\\xc3("},
		{"ab\xff" "cd", 7, "ab\\xff>"},
		{"ab\xff" "cd", 6, "ab>"},
		{"ab\xc2\x9b" "cd", 6, "ab>"},
		{"ab\xc2\x9b" "cd", 7, "abM-^[>"},
		{"ab\xc2\x9b" "cd", 8, "abM-^[cd"},
	};
	ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.word) + " in " +
			     std::to_string(c.columns));
		EXPECT_EQ(draw([&] {
				  if (c.columns < 0)
					  draw_text(c.word.c_str());
				  else
					  draw_cut(c.word.c_str(), c.columns);
			  }),
			  c.drawn);
	}
	setlocale(LC_CTYPE, "C");
}

TEST_F(MenuUnit, LayoutGoesByWhatIsDrawn)
{
	setup({"\x1b\x1b", "z", "\t"});
	layout(1, 80);
	EXPECT_EQ(gl_env.elements[0].width, 4);
	EXPECT_EQ(gl_env.elements[1].x, 9);
	EXPECT_EQ(gl_env.elements[2].x, 15);
	layout(1, 16);
	EXPECT_EQ(gl_env.too_small, 1);
}

// read_words on a file holding the bytes.
std::vector<std::string> words_of(const std::string &bytes, int *count)
{
	char name[] = "/tmp/menu-words-XXXXXX";
	int fd = mkstemp(name);
	std::vector<std::string> got;

	if (fd < 0) {
		ADD_FAILURE() << "mkstemp";
		return got;
	}
	unlink(name);
	if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
		ADD_FAILURE() << "write";
	lseek(fd, 0, SEEK_SET);
	char **words = read_words(fd, count);
	close(fd);
	if (!words) {
		ADD_FAILURE() << "no vector";
		return got;
	}
	for (char **w = words; *w; w++)
		got.push_back(*w);
	free(words);
	return got;
}

TEST(MenuWords, LinesOfAFileAreTheWords)
{
	using words = std::vector<std::string>;
	const struct {
		std::string bytes;
		words expected;
	} cases[] = {
		{"", {}},
		{"\n\n\n", {}},
		{"a\nb\n", {"a", "b"}},
		{"alpha\n\nbeta\n\n\ngamma", {"alpha", "beta", "gamma"}},
		{"one two\tthree\n", {"one two\tthree"}},
		{"dos\r\n", {"dos\r"}},
		{"\x1b[2J\n-n\n", {"\x1b[2J", "-n"}},
		{std::string("a\0b\nc", 5), {"a", "c"}},
		{std::string("\0x\ny", 4), {"y"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.bytes));
		int count = -1;
		EXPECT_EQ(words_of(c.bytes, &count), c.expected);
		EXPECT_EQ(count, (int)c.expected.size());
	}

	// Many reads' worth.
	std::string many;
	for (int i = 0; i < 100000; i++)
		many += "w" + std::to_string(i) + "\n";
	int count = 0;
	words got = words_of(many, &count);
	ASSERT_EQ(count, 100000);
	EXPECT_EQ(got[0], "w0");
	EXPECT_EQ(got[99999], "w99999");
}

TEST(MenuWords, AFailedReadGivesNull)
{
	int pipefd[2];
	int count = 7;

	ASSERT_EQ(pipe(pipefd), 0);
	errno = 0;
	EXPECT_EQ(read_words(pipefd[1], &count), nullptr);
	EXPECT_EQ(errno, EBADF);
	EXPECT_EQ(count, 0);
	close(pipefd[0]);
	close(pipefd[1]);
}


// A word cut to the columns it may take ends in the mark in the last of
// them; a character is never split, and a narrow enough word is whole.
TEST_F(MenuLocale, CutWordsEndInTheMark)
{
	const std::string wide = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // 3 x 2 columns
	const struct {
		const char *locale;
		std::string word;
		int columns;
		std::string drawn;
	} cases[] = {
		{"C", "abcdef", 6, "abcdef"},
		{"C", "abcdef", 7, "abcdef"},
		{"C", "abcdef", 5, "abcd>"},
		{"C", "abcdef", 1, ">"},
		{"C", "abcdef", 0, ""},
		{"C", "ab\x1b" "cd", 4, "ab>"},
		{"C", "ab\x1b" "cd", 5, "ab^[>"},
		{"C.UTF-8", wide, 6, wide},
		{"C.UTF-8", wide, 5, "\xe6\x97\xa5\xe6\x9c\xac>"},
		{"C.UTF-8", wide, 4, "\xe6\x97\xa5>"},
		{"C.UTF-8", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9>"},
		{"C", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3>"},
		{"C.UTF-8", std::string(70000, 'a'), 3, "aa>"},
	};
	int saved = dup(1);
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.locale) + " " +
			     testing::PrintToString(c.word.substr(0, 16)) + " in " +
			     std::to_string(c.columns));
		ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr);
		char name[] = "/tmp/menu-cut-XXXXXX";
		int fd = mkstemp(name);
		ASSERT_GE(fd, 0);
		unlink(name);
		dup2(fd, 1);
		int columns = draw_cut(c.word.c_str(), c.columns);
		dup2(saved, 1);
		std::string got(4096, '\0');
		got.resize((size_t)pread(fd, &got[0], got.size(), 0));
		close(fd);
		EXPECT_EQ(got, c.drawn);
		EXPECT_LE(columns, c.columns < 0 ? 0 : c.columns);
	}
	close(saved);
}

// The picked words with the byte chosen after each, then the ending; a
// write that fails stops them.
TEST_F(MenuUnit, PickedWordsWithTheirSeparator)
{
	setup({"a b", "c", "d e", "f"});
	gl_env.elements[0].selected = 1;
	gl_env.elements[2].selected = 1;
	const struct {
		char after;
		const char *last;
		std::string written;
	} cases[] = {
		{' ', "\n", "a b d e \n"},
		{'\n', "", "a b\nd e\n"},
		{'\0', "", std::string("a b\0d e\0", 8)},
	};
	for (const auto &c : cases) {
		int result = -2;
		EXPECT_EQ(draw([&] { result = put_picked(c.after, c.last); }),
			  c.written);
		EXPECT_EQ(result, 0);
	}
	gl_env.elements[0].selected = 0;
	gl_env.elements[2].selected = 0;
	EXPECT_EQ(draw([] { put_picked('\n', ""); }), "");

	gl_env.elements[2].selected = 1;
	int full = open("/dev/full", O_WRONLY);
	ASSERT_GE(full, 0);
	int saved = dup(1);
	dup2(full, 1);
	int result = put_picked(' ', "\n");
	dup2(saved, 1);
	close(saved);
	close(full);
	EXPECT_EQ(result, -1);
}

// The write(2) calls this process has made so far.
long long writes_made()
{
	char buf[512] = {};
	long long n = -1;
	int fd = open("/proc/self/io", O_RDONLY);

	if (fd < 0)
		return -1;
	if (read(fd, buf, sizeof buf - 1) > 0) {
		const char *at = strstr(buf, "syscw: ");
		if (at)
			sscanf(at + 7, "%lld", &n);
	}
	close(fd);
	return n;
}

// The same bytes in writes of any size: one a byte for block 1, small
// words gathered, a large word written from where it lies.
TEST_F(MenuUnit, PickedWordsInWritesOfABlock)
{
	std::string big(200000, 'x');
	big[1234] = '\n';
	setup({"a", big, "b", "c"});
	for (int i : {0, 1, 3})
		gl_env.elements[i].selected = 1;
	const std::string expected = std::string("a\0", 2) + big +
				     std::string("\0c\0end", 6);
	const struct {
		size_t block;
		long long most_writes;
	} cases[] = {
		{1, (long long)expected.size()},
		{0, (long long)expected.size()},
		{7, (long long)(expected.size() + 6) / 7 + 3},
		{65536, 6},
		{SIZE_MAX, 3},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.block);
		long long writes = 0;
		std::string got = draw([&] {
			long long before = writes_made();
			EXPECT_EQ(put_picked_by('\0', "end", c.block), 0);
			writes = writes_made() - before;
		});
		EXPECT_EQ(got, expected);
		EXPECT_LE(writes, c.most_writes);
		if (c.block <= 1) {
			EXPECT_EQ(writes, (long long)got.size());
		}
	}
}

// The lines of a block become the elements in place, with the words
// read_words gives for the same bytes.
TEST(MenuWords, LinesOfABlockAreTheElements)
{
	const std::string cases[] = {
		"",
		"\n\n\n",
		"a\nb\n",
		"alpha\n\nbeta\n\n\ngamma",
		"dos\r\n",
		std::string("a\0b\nc", 5),
		std::string("\0x\ny\n\0", 6),
	};
	// Lines of every length around the eight bytes taken at once, with
	// a line end, a control byte, a NUL, a non-ASCII byte or 0x7f at
	// every place of a block.
	std::vector<std::string> blocks(std::begin(cases), std::end(cases));
	for (int n = 1; n <= 18; n++) {
		std::string line(36, 'a');
		for (int i = 0; i < 36; i++)
			line[(size_t)i] = (char)('a' + i % 26);
		blocks.push_back(line.substr(0, (size_t)n) + "\n" +
				 line.substr(0, (size_t)n + 1));
		for (char odd : {'\t', '\0', '\x7f', '\xc3', '\x1b', '~', ' '}) {
			std::string b = line.substr(0, 18) + "\n" + line.substr(0, 18);
			b[(size_t)n] = odd;
			blocks.push_back(b);
		}
	}
	for (const auto &bytes : blocks) {
		SCOPED_TRACE(testing::PrintToString(bytes));
		int count = -1;
		std::vector<std::string> expected = words_of(bytes, &count);
		std::string block = bytes + '\0';
		gl_env = menu_env{};
		int made = setup_lines(&block[0], bytes.size());
		EXPECT_EQ(made, count);
		ASSERT_EQ(gl_env.count, count);
		std::vector<std::string> got;
		for (int i = 0; i < gl_env.count; i++) {
			const menu_element &e = gl_env.elements[i];
			EXPECT_GE(e.text, &block[0]);
			EXPECT_LT(e.text, &block[0] + block.size());
			EXPECT_EQ(e.length, (int)strlen(e.text));
			EXPECT_EQ(e.width, word_width(e.text));
			EXPECT_EQ(e.selected, 0);
			got.push_back(e.text);
		}
		EXPECT_EQ(got, expected);
		EXPECT_EQ(gl_env.elements == nullptr, count == 0);
		free(gl_env.elements);
		gl_env = menu_env{};
	}
}

// The whole of a descriptor, in reads of any size, with a NUL after it.
TEST(MenuWords, InputIsReadWhole)
{
	int pipefd[2];
	ASSERT_EQ(pipe(pipefd), 0);
	std::string sent;
	for (int i = 0; i < 50000; i++)
		sent += "line " + std::to_string(i) + "\n";
	std::thread writer([&] {
		for (size_t at = 0; at < sent.size(); at += 777) {
			size_t n = std::min<size_t>(777, sent.size() - at);
			if (write(pipefd[1], sent.data() + at, n) != (ssize_t)n)
				break;
		}
		close(pipefd[1]);
	});
	size_t size = 1;
	char *text = read_input(pipefd[0], &size);
	writer.join();
	close(pipefd[0]);
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(size, sent.size());
	EXPECT_EQ(std::string(text, size), sent);
	EXPECT_EQ(text[size], '\0');
	free(text);

	ASSERT_EQ(pipe(pipefd), 0);
	errno = 0;
	size = 1;
	EXPECT_EQ(read_input(pipefd[1], &size), nullptr);
	EXPECT_EQ(errno, EBADF);
	EXPECT_EQ(size, 0u);
	close(pipefd[0]);
	close(pipefd[1]);
}

// NUL-terminated words: a line end is a byte of the word like any other,
// empty words are skipped, and a last word without its NUL counts.
TEST(MenuWords, NulTerminatedWordsHoldLineEnds)
{
	using namespace std::string_literals;
	std::string block = "a\nb\0\0c d\0\n\0last"s + '#';
	gl_env = menu_env{};
	EXPECT_EQ(add_words(&block[0], block.size() - 1, '\0'), 4);
	const char *expected[] = {"a\nb", "c d", "\n", "last"};
	ASSERT_EQ(gl_env.count, 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_STREQ(gl_env.elements[i].text, expected[i]);
		EXPECT_EQ(gl_env.elements[i].length, (int)strlen(expected[i]));
		EXPECT_EQ(gl_env.elements[i].width, word_width(expected[i]));
	}
	EXPECT_EQ(gl_env.elements[0].width, 4) << "a^Jb";
	free(gl_env.elements);
	gl_env = menu_env{};
}

// A block of size 'a' bytes and one byte after it, mapped from one small
// memory file again and again, so that a line past INT_MAX bytes costs
// no memory of its own.
class vast_line {
public:
	explicit vast_line(size_t size)
	{
		const size_t piece = 4u << 20;
		int fd = memfd_create("vast-line", 0);
		static char buf[64 << 10];

		memset(buf, 'a', sizeof buf);
		for (size_t off = 0; fd >= 0 && off < piece; off += sizeof buf)
			if (pwrite(fd, buf, sizeof buf, (off_t)off) != (ssize_t)sizeof buf)
				ADD_FAILURE() << "pwrite";
		span = (size + 1 + piece - 1) / piece * piece;
		base = (char *)mmap(nullptr, span, PROT_NONE,
				    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		for (size_t off = 0; base != MAP_FAILED && off < span; off += piece)
			if (mmap(base + off, piece, PROT_READ | PROT_WRITE,
				 MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED)
				ADD_FAILURE() << "mmap";
		close(fd);
		text = base + span - (size + 1);
	}
	~vast_line() { munmap(base, span); }
	vast_line(const vast_line &) = delete;
	vast_line &operator=(const vast_line &) = delete;
	char *text;

private:
	char *base;
	size_t span;
};

// A word's length is an int: a line one byte longer than INT_MAX is
// refused, with nothing added, rather than given a negative length.
TEST(MenuWords, LineLongerThanAnIntIsRefused)
{
	char first[] = "first";
	char *words[] = {first};
	size_t size = (size_t)INT_MAX + 1;
	vast_line line(size);

	gl_env = menu_env{};
	setup_elements(1, words);
	errno = 0;
	EXPECT_EQ(add_words(line.text, size, '\n'), -1);
	EXPECT_EQ(errno, EOVERFLOW);
	EXPECT_EQ(gl_env.count, 1);
	free(gl_env.elements);
	gl_env = menu_env{};
}

// With te set, the way out leaves the alternate screen after the clear;
// without it, as before.
TEST_F(MenuUnit, RestoreLeavesTheAlternateScreenWhenSet)
{
	gl_env.te = (char *)"<te>";
	gl_env.ve = (char *)TEST_VE;
	EXPECT_EQ(draw(restore_term), TEST_VE TEST_CL "<te>");
	gl_env.te = nullptr;
	EXPECT_EQ(draw(restore_term), TEST_VE TEST_CL);
}


// Lines taken as they come join the elements made before them, the words
// given first included; the texts stay where they are.
TEST(MenuWords, LinesAddedJoinTheElements)
{
	char first[] = "one";
	char *words[] = {first};
	gl_env = menu_env{};
	setup_elements(1, words);
	std::string a = "two\n\nthree\n";
	std::string b = std::string("four\nfi\0ve\n\nsix", 15) + '#';
	std::string c = "\n\n";
	EXPECT_EQ(add_lines(&a[0], a.size()), 2);
	EXPECT_EQ(add_lines(&c[0], c.size()), 0);
	EXPECT_EQ(add_lines(&b[0], b.size() - 1), 3);
	EXPECT_EQ(b.back(), '\0') << "the last line's NUL after it";
	EXPECT_EQ(add_lines(&c[0], 0), 0);
	const char *expected[] = {"one", "two", "three", "four", "fi", "six"};
	ASSERT_EQ(gl_env.count, 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_STREQ(gl_env.elements[i].text, expected[i]);
		EXPECT_EQ(gl_env.elements[i].length, (int)strlen(expected[i]));
		EXPECT_EQ(gl_env.elements[i].selected, 0);
	}
	EXPECT_EQ(gl_env.elements[0].text, first);
	EXPECT_EQ(gl_env.elements[2].text, &a[5]);
	EXPECT_EQ(gl_env.elements[5].text, &b[12]);
	free(gl_env.elements);
	gl_env = menu_env{};

	// From nothing, many at a time: the array grows as it must.
	std::string many;
	for (int i = 0; i < 20000; i++)
		many += std::to_string(i) + "\n";
	size_t half = many.find('\n', many.size() / 2) + 1;
	int first_lines = (int)std::count(many.begin(), many.begin() + (long)half, '\n');
	EXPECT_EQ(add_lines(&many[0], half), first_lines);
	EXPECT_EQ(add_lines(&many[half], many.size() - half), 20000 - first_lines);
	ASSERT_EQ(gl_env.count, 20000);
	EXPECT_STREQ(gl_env.elements[19999].text, "19999");
	free(gl_env.elements);
	gl_env = menu_env{};
}

}
