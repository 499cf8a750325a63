/*
 * Holds my_int, my_num_base, my_alpha and my_digits to the exact text they print, compared through
 * the harness's expect_output. The table pins my_int to literals; its captured output then serves
 * as the reference for my_num_base with ten decimal digits.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "my.h"

namespace {

struct int_case {
	int n;
	const char *expect;
};

TEST(MyInt, Table)
{
	const int_case cases[] = {
		{0, "0"}, {-1, "-1"}, {7, "7"}, {10, "10"}, {-10, "-10"},
		{99, "99"}, {100, "100"}, {1000000000, "1000000000"},
		{999999999, "999999999"},
		{INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
	};

	for (const int_case &c : cases) {
		SCOPED_TRACE(c.n);
		expect_output([&] { my_int(c.n); }, c.expect);
	}
}

/* With the ten decimal digits as its set, my_num_base prints what my_int
 * prints, over a spread of magnitudes and both signs. */
TEST(MyNumBase, DecimalSetMatchesMyInt)
{
	unsigned int x = 12345;

	for (int i = 0; i < 300; i++) {
		// Only a shift of 0 can leave the sign bit set, so a negative number comes at most once in
		// 32 rounds; a shift of 31 leaves 0 or 1.
		int n = (int)(x >> (i % 32));

		// Unsigned arithmetic wraps, where a signed overflow would be undefined; the fixed seed
		// gives the same numbers on each run.
		x = x * 1103515245u + 12345u;
		SCOPED_TRACE(n);
		expect_output([&] { my_num_base(n, "0123456789"); },
			      capture([&] { my_int(n); }).out);
	}
	for (int n : {0, 1, -1, 9, 10, INT_MAX, INT_MIN, INT_MIN + 1})
		expect_output([&] { my_num_base(n, "0123456789"); },
			      capture([&] { my_int(n); }).out);
}

struct base_case {
	int n;
	const char *base;
	std::string expect;
};

TEST(MyNumBase, Table)
{
	// Built by count because a literal converted to std::string would stop at its first NUL and
	// lose the byte expected after the x's.
	const std::string nul(1, '\0');
	// The length of the set is the radix: 8 in "abc" is 2 * 3 + 2, so the digit of value 2 comes
	// twice, "cc".
	const base_case cases[] = {
		{255, "0123456789ABCDEF", "FF"},
		{-255, "0123456789ABCDEF", "-FF"},
		{5, "01", "101"},
		{0, "01", "0"},
		{INT_MIN, "01", "-1" + std::string(31, '0')},
		{INT_MAX, "01", std::string(31, '1')},
		{-1, "01", "-1"},
		{8, "abc", "cc"},
		{3, "x", "xxx" + nul},
		{-3, "x", "-xxx" + nul},
		{1, "x", "x" + nul},
		{0, "x", "x"},
		{0, nullptr, "Error: NULL base"},
		{-5, nullptr, "Error: NULL base"},
		{42, nullptr, "Error: NULL base"},
		{0, "", "Error: empty set"},
		{-5, "", "Error: empty set"},
		{INT_MIN, "", "Error: empty set"},
	};

	for (const base_case &c : cases) {
		SCOPED_TRACE(::testing::Message() << c.n << " in " << (c.base ? c.base : "(null)"));
		expect_output([&] { my_num_base(c.n, c.base); }, c.expect);
	}
}

/* Digit values above 255 must index the set correctly. */
TEST(MyNumBase, RadixAbove256)
{
	std::string base(300, 'a');

	base[0] = '0';
	base[1] = '1';
	base[299] = 'Z';
	expect_output([&] { my_num_base(299, base.c_str()); }, "Z");
	expect_output([&] { my_num_base(300, base.c_str()); }, "10");
	// 90299 is 1 * 300 * 300 + 0 * 300 + 299, hence the digits 1, 0 and Z. Cut to a byte, 299
	// would be 43 and print an 'a'.
	expect_output([&] { my_num_base(-90299, base.c_str()); }, "-10Z");
}

TEST(MyAlphaDigits, ExactBytesNoNewline)
{
	expect_output([] { my_alpha(); }, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
	expect_output([] { my_digits(); }, "0123456789");
}

}
