/*
 * Pins down the exact return values and output of the basic string and number routines, mostly
 * through tables whose expected results are spelled out as literals. Output is checked by passing
 * a lambda to expect_output, copies by inspecting a sentinel-filled buffer, and bounded reads by
 * placing bytes against an unmapped page. Null arguments are part of the tested contract. The
 * tests share no changing state, so their order does not matter.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "my.h"

namespace {

// Must not occur in the copied strings, or a stray write could pass for an untouched byte.
const unsigned char SENT = 0x5A;

TEST(MyChar, WritesOneByteEvenNul)
{
	expect_output([] { my_char('x'); }, "x");
	// The length is given explicitly because a std::string built from the literal "\0" would be
	// empty.
	expect_output([] { my_char('\0'); }, std::string(1, '\0'));
	expect_output([] { my_char('\xff'); }, "\xff");
}

TEST(MyStr, WritesTheBytesBeforeTheNul)
{
	expect_output([] { my_str("hello\n"); }, "hello\n");
	expect_output([] { my_str("\x80 \xff\x01"); }, "\x80 \xff\x01");
	expect_output([] { my_str(""); }, "");
	expect_output([] { my_str(nullptr); }, "");
}

TEST(MyStrlen, Table)
{
	EXPECT_EQ(my_strlen(""), 0);
	EXPECT_EQ(my_strlen("a"), 1);
	EXPECT_EQ(my_strlen("hello world"), 11);
	EXPECT_EQ(my_strlen("\xe9\x80\xff"), 3);
	EXPECT_EQ(my_strlen(nullptr), -1);
}

/* Every start alignment and every position of the NUL within a word, with
 * bytes around it that word-wise zero tests are known to trip over. */
TEST(MyStrlen, EveryAlignmentAndLength)
{
	// 0x01 right after the NUL matters because the subtraction trick borrows through it: 0x0100 -
	// 0x0101 leaves the high bit set in both bytes.
	const char fillers[] = {'a', '\x80', '\xff', '\x01'};

	for (char filler : fillers) {
		for (int start = 0; start < 16; start++) {
			for (int len = 0; len < 40; len++) {
				// The alignment makes start the true offset within a block. The furthest NUL lands
				// at 15 + 39 = 54, inside the buffer.
				alignas(16) char buf[64];

				memset(buf, filler, sizeof(buf));
				buf[start + len] = '\0';
				ASSERT_EQ(my_strlen(buf + start), len)
					<< "filler " << (int)(unsigned char)filler
					<< " start " << start;
			}
		}
	}
}

struct copy_case {
	const char *src;
	const char *expect; /* NULL: dst untouched */
};

TEST(MyStrcpy, CopiesAndTerminatesWithoutOverrun)
{
	const copy_case cases[] = {
		{"abc", "abc"}, {"", ""}, {"\xe9\x01", "\xe9\x01"}, {nullptr, nullptr},
	};

	for (const copy_case &c : cases) {
		unsigned char buf[16];
		// Counts the bytes the copy may change, NUL included: "abc" gives 4, so bytes 4 to 15 must
		// still be SENT. A null source gives 0, so all 16 are checked.
		size_t n = c.expect ? strlen(c.expect) + 1 : 0;

		SCOPED_TRACE(c.src ? c.src : "(null)");
		memset(buf, SENT, sizeof(buf));
		EXPECT_EQ(my_strcpy((char *)buf, c.src), (char *)buf);
		EXPECT_EQ(memcmp(buf, c.expect ? c.expect : "", n), 0);
		for (size_t i = n; i < sizeof(buf); i++)
			ASSERT_EQ(buf[i], SENT) << "byte " << i;
	}
	EXPECT_EQ(my_strcpy(nullptr, "abc"), nullptr);
}

struct ncopy_case {
	const char *src;
	int n;
	const char *expect;
};

TEST(MyStrncpy, CopiesAtMostNBytesThenOneNul)
{
	const ncopy_case cases[] = {
		{"hello", 3, "hel"}, {"hello", 5, "hello"}, {"hi", 5, "hi"},
		{"hello", 0, ""}, {"hello", -2, ""}, {nullptr, 4, ""},
		{"a\x80\xff", 3, "a\x80\xff"},
	};

	for (const ncopy_case &c : cases) {
		unsigned char buf[16];
		// The NUL is the last byte written, with no zero padding as in strncpy: "hi" with a bound
		// of 5 changes 3 bytes and leaves the other 13.
		size_t n = strlen(c.expect) + 1;

		SCOPED_TRACE(std::string(c.src ? c.src : "(null)") + " n=" + std::to_string(c.n));
		memset(buf, SENT, sizeof(buf));
		EXPECT_EQ(my_strncpy((char *)buf, c.src, c.n), (char *)buf);
		EXPECT_EQ(memcmp(buf, c.expect, n), 0);
		for (size_t i = n; i < sizeof(buf); i++)
			ASSERT_EQ(buf[i], SENT) << "byte " << i;
	}
	EXPECT_EQ(my_strncpy(nullptr, "abc", 2), nullptr);
}

TEST(MyStrdup, ReturnsANewCopy)
{
	const char *inputs[] = {"abc", "", "\xff\x80 x"};

	for (const char *in : inputs) {
		char *d = my_strdup(in);

		ASSERT_NE(d, nullptr);
		// Compares addresses; the contents are compared on the next line.
		EXPECT_NE(d, in);
		EXPECT_STREQ(d, in);
		free(d);
	}
	EXPECT_EQ(my_strdup(nullptr), nullptr);
}

struct cmp_case {
	const char *a;
	const char *b;
	int n;
	// Exactly -1, 0 or 1, not just a sign. Bytes compare as signed, so 0xe9 (-23) sorts below 'a'
	// (97), and a null pointer sorts below any string even when the bound is 0.
	int expect;
};

TEST(MyStrncmp, Table)
{
	const cmp_case cases[] = {
		{"/exit", "/exit\n", 5, 0},
		{"/me", "/m\n", 3, 1},
		{"ab", "abc", 10, -1},
		{"abc", "ab", 10, 1},
		{"abc", "abc", 10, 0},
		{"ab", "abc", 2, 0},
		{"abc", "abd", 10, -1},
		{"abd", "abc", 3, 1},
		{"abd", "abc", 2, 0},
		{"a", "b", 0, 0},
		{"a", "b", -3, 0},
		{"", "", 5, 0},
		{"", "a", 1, -1},
		{nullptr, "x", 0, -1},
		{"x", nullptr, -1, 1},
		{nullptr, nullptr, 7, 0},
		{"\xe9", "a", 1, -1},
		{"a", "\x80", 1, 1},
		/* the end of a decides, not the signed value of the byte facing it */
		{"a", "a\xe9", 5, -1},
		{"a\xe9", "a", 5, 1},
		{"abc", "abc", INT_MAX, 0},
	};

	for (const cmp_case &c : cases) {
		SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "(null)") << " vs "
			     << (c.b ? c.b : "(null)") << " n=" << c.n);
		EXPECT_EQ(my_strncmp(c.a, c.b, c.n), c.expect);
	}
}

/* A full frame carries no terminator; comparing its head must stay inside
 * it: the frame ends where an unmapped page begins. */
TEST(MyStrncmp, ReadsNoFurtherThanTheBound)
{
	guarded g;
	char *frame = g.at_end("/exit");
	char *full;

	EXPECT_EQ(my_strncmp(frame, "/exit", 5), 0);
	EXPECT_EQ(my_strncmp("/exit\n", frame, 5), 0);
	EXPECT_EQ(my_strncmp(frame, "/exits", 5), 0);
	full = g.at_end(std::string(256, 'x'));
	EXPECT_EQ(my_strncmp(full, std::string(300, 'x').c_str(), 256), 0);
	// The NUL at index 255 meets the last 'x' of the frame, so the shorter string sorts first
	// without a read past byte 256.
	EXPECT_EQ(my_strncmp(std::string(255, 'x').c_str(), full, 256), -1);
}

TEST(MyStrcmp, Table)
{
	// The bound is unused in this table and stays 0.
	const cmp_case cases[] = {
		{"", "", 0, 0},
		{"abc", "abc", 0, 0},
		{"ab", "abc", 0, -1},
		{"abc", "ab", 0, 1},
		{"abc", "abd", 0, -1},
		{"b", "abc", 0, 1},
		{"\xe9", "a", 0, -1},
		{"a", "a\xe9", 0, -1},
		{"\x1b[A", "\x1b[A", 0, 0},
		{"\x1b[A\x1b[B", "\x1b[A", 0, 1},
		{nullptr, "", 0, -1},
		{"", nullptr, 0, 1},
		{nullptr, nullptr, 0, 0},
	};

	for (const cmp_case &c : cases) {
		SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "(null)") << " vs "
			     << (c.b ? c.b : "(null)"));
		EXPECT_EQ(my_strcmp(c.a, c.b), c.expect);
	}
}

struct atoi_case {
	const char *in;
	int expect;
};

TEST(MyAtoi, Table)
{
	// Anything before the first digit is skipped, each '-' there flips the sign, and the first
	// non-digit afterwards ends the number. Overflow wraps modulo 2^32: 4294967297 leaves 1, and
	// 2147483648 becomes INT_MIN.
	const atoi_case cases[] = {
		{"80", 80}, {" 80", 80}, {"x80", 80}, {"-80", -80}, {"--80", 80},
		{"+42", 42}, {"12ab34", 12}, {"4-2", 4}, {"", 0}, {"abc", 0}, {"-", 0},
		{"- -+ 7", 7}, {"\xff-9", -9}, {"007", 7},
		{"2147483647", INT_MAX},
		{"-2147483648", INT_MIN},
		{"2147483648", INT_MIN},
		{"4294967296", 0},
		{"4294967297", 1},
		{"99999999999999999999", 1661992959},
	};

	for (const atoi_case &c : cases) {
		SCOPED_TRACE(c.in);
		expect_output([&] { EXPECT_EQ(my_atoi(c.in), c.expect); }, "");
	}
	expect_output([] { EXPECT_EQ(my_atoi(nullptr), 0); }, "NULL. ");
}

}
