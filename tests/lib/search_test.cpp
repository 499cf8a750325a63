/*
 * Holds the in-place reversal, the four byte searches and the two joins to tables of inputs and
 * results, null arguments included. Both join tables go through check_join, which compares the
 * result and frees it. Two more tests cover what a table can't show: that a join shares no memory
 * with its inputs, and that a bounded join stops reading at its bound.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "my.h"

namespace {

// No string in the reversal table holds this byte, so any of those bytes written past the NUL
// shows up against the filler.
const unsigned char SENT = 0x5A;

struct rev_case {
	const char *in;
	const char *expect;
};

TEST(MyRevstr, ReversesInPlaceAndKeepsTheNul)
{
	const rev_case cases[] = {
		{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"abcd", "dcba"},
		{"\x80x\xff", "\xffx\x80"},
	};

	for (const rev_case &c : cases) {
		unsigned char buf[16];
		size_t len = strlen(c.in);

		SCOPED_TRACE(c.in);
		memset(buf, SENT, sizeof(buf));
		// The NUL is copied and later compared too, so a reversal that moved it to the front would
		// fail.
		memcpy(buf, c.in, len + 1);
		EXPECT_EQ(my_revstr((char *)buf), (int)len);
		EXPECT_EQ(memcmp(buf, c.expect, len + 1), 0);
		for (size_t i = len + 1; i < sizeof(buf); i++)
			ASSERT_EQ(buf[i], SENT) << "byte " << i;
	}
	EXPECT_EQ(my_revstr(nullptr), -1);
}

struct find_case {
	const char *str;
	char c;
	int first;
	int last;
};

/* The index and the pointer routines answer the same question two ways;
 * one table holds both to each other. */
TEST(MyStrSearch, FirstAndLastByIndexAndPointer)
{
	// A search for the NUL finds nothing, unlike strchr, which would return the terminator. The
	// literal with two \xe9 bytes is split because 'b' is a hex digit and would otherwise be taken
	// into the escape.
	const find_case cases[] = {
		{"hello", 'l', 2, 3},
		{"hello", 'h', 0, 0},
		{"hello", 'o', 4, 4},
		{"hello", 'z', -1, -1},
		{"hello", '\0', -1, -1},
		{"", 'a', -1, -1},
		{"", '\0', -1, -1},
		{"x", 'x', 0, 0},
		{"a\xe9" "b\xe9", '\xe9', 1, 3},
		{"\x80\x80\x80", '\x80', 0, 2},
		{"a b\tc", ' ', 1, 1},
	};

	for (const find_case &c : cases) {
		// The byte is shown as a number, since a NUL or a byte above 127 would not read well in
		// the trace.
		SCOPED_TRACE(::testing::Message() << '"' << c.str << "\" byte " << (int)c.c);
		EXPECT_EQ(my_strindex(c.str, c.c), c.first);
		EXPECT_EQ(my_strrindex(c.str, c.c), c.last);
		EXPECT_EQ(my_strfind(c.str, c.c), c.first < 0 ? nullptr : c.str + c.first);
		EXPECT_EQ(my_strrfind(c.str, c.c), c.last < 0 ? nullptr : c.str + c.last);
	}
	EXPECT_EQ(my_strindex(nullptr, 'a'), -1);
	EXPECT_EQ(my_strrindex(nullptr, 'a'), -1);
	EXPECT_EQ(my_strfind(nullptr, 'a'), nullptr);
	EXPECT_EQ(my_strrfind(nullptr, 'a'), nullptr);
}

struct concat_case {
	const char *a;
	const char *b;
	int n;
	const char *expect; /* NULL: no block */
};

// Takes ownership of r and frees it. The ASSERT leaves only this function, so the caller's table
// goes on to its next case.
void check_join(char *r, const concat_case &c)
{
	if (!c.expect) {
		EXPECT_EQ(r, nullptr);
		return;
	}
	ASSERT_NE(r, nullptr);
	// Even when the other side is NULL or empty the result must be a new block: handing back an
	// input would make the free below release a literal.
	EXPECT_NE(r, c.a);
	EXPECT_NE(r, c.b);
	EXPECT_STREQ(r, c.expect);
	free(r);
}

TEST(MyStrconcat, Table)
{
	const concat_case cases[] = {
		{nullptr, nullptr, 0, nullptr},
		{nullptr, "", 0, ""},
		{"", nullptr, 0, ""},
		{"", "", 0, ""},
		{"ab", nullptr, 0, "ab"},
		{nullptr, "cd", 0, "cd"},
		{"ab", "", 0, "ab"},
		{"ab", "cd", 0, "abcd"},
		{"\xff", "\x80", 0, "\xff\x80"},
	};

	for (const concat_case &c : cases) {
		SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "(null)") << " + "
			     << (c.b ? c.b : "(null)"));
		check_join(my_strconcat(c.a, c.b), c);
	}
}

TEST(MyStrconcat, ResultIsIndependentOfItsInputs)
{
	char a[] = "left";
	char b[] = "right";
	char *r = my_strconcat(a, b);

	ASSERT_NE(r, nullptr);
	r[0] = 'X';
	// "left" has four bytes, so index 4 is the first byte taken from b; the two writes touch both
	// halves of the result.
	r[4] = 'Y';
	EXPECT_STREQ(a, "left");
	EXPECT_STREQ(b, "right");
	free(r);
}

TEST(MyStrnconcat, TakesAtMostNBytesOfB)
{
	// The bound caps b only, and a negative one counts as 0. With INT_MAX, adding the bound to a's
	// length of 2 would overflow an int, so b's real length has to decide. One NULL side acts as
	// an empty string; two give no block.
	const concat_case cases[] = {
		{"ab", "cdef", 2, "abcd"},
		{"ab", "cdef", 4, "abcdef"},
		{"ab", "cdef", 10, "abcdef"},
		{"ab", "cdef", INT_MAX, "abcdef"},
		{"ab", "cdef", 0, "ab"},
		{"ab", "cdef", -1, "ab"},
		{"ab", "cdef", INT_MIN, "ab"},
		{nullptr, "cd", 1, "c"},
		{nullptr, "cd", 0, ""},
		{"ab", nullptr, 5, "ab"},
		{"", "", 3, ""},
		{nullptr, nullptr, 3, nullptr},
	};

	for (const concat_case &c : cases) {
		SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "(null)") << " + "
			     << (c.b ? c.b : "(null)") << " n=" << c.n);
		check_join(my_strnconcat(c.a, c.b, c.n), c);
	}
}

/* Only the first n bytes of b are read: a buffer without a terminator is
 * fine as long as n stays inside it, here right before an unmapped page. */
TEST(MyStrnconcat, ReadsNoFurtherThanTheBound)
{
	guarded g;
	char *r = my_strnconcat("w", g.at_end("xyz"), 3);

	ASSERT_NE(r, nullptr);
	EXPECT_STREQ(r, "wxyz");
	free(r);
}

}
