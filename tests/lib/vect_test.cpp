/*
 * Checks splitting a string into words, joining words into a string and measuring the join, by
 * tables and by a round trip. Split results are read with words_of and released with free_vect;
 * both walk the array up to its closing NULL, so neither may be given a null array.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "my.h"

namespace {

std::vector<std::string> words_of(char **vect)
{
	std::vector<std::string> words;

	for (; *vect; vect++)
		words.push_back(*vect);
	return words;
}

// The words go first, because the array holds the only pointers to them.
void free_vect(char **vect)
{
	for (char **w = vect; *w; w++)
		free(*w);
	free(vect);
}

struct split_case {
	const char *in;
	std::vector<std::string> words;
};

TEST(MyStr2vect, Table)
{
	// Only space, tab and newline separate words; \r, \v, \f and other control bytes stay inside
	// them. Input with no words gives an array holding just the NULL, while a null pointer is the
	// answer to null input.
	const split_case cases[] = {
		{"", {}},
		{" \t\n  \n", {}},
		{"one", {"one"}},
		{"\t  ab\nc ", {"ab", "c"}},
		{"a  b\t\tc\n\nd", {"a", "b", "c", "d"}},
		{"line\r\nnext", {"line\r", "next"}},
		{"x\x01y\vz\fw", {"x\x01y\vz\fw"}},
		{"\xe9t\xe9 \x80", {"\xe9t\xe9", "\x80"}},
		{"a", {"a"}},
		{" a", {"a"}},
		{"a ", {"a"}},
	};

	for (const split_case &c : cases) {
		std::string before(c.in);
		char **v;

		SCOPED_TRACE(c.in);
		v = my_str2vect(c.in);
		ASSERT_NE(v, nullptr);
		EXPECT_EQ(words_of(v), c.words);
		EXPECT_EQ(before, c.in);
		// The upper limit includes the input's NUL, so a pointer to its very end is caught as
		// well.
		for (char **w = v; *w; w++)
			EXPECT_TRUE(*w < c.in || *w > c.in + before.size())
				<< "a word points into the input";
		free_vect(v);
	}
	EXPECT_EQ(my_str2vect(nullptr), nullptr);
}

struct join_case {
	std::vector<const char *> words;
	const char *joined; /* NULL: no block */
	int size;
};

TEST(MyVect2strAndSize, Table)
{
	// The size counts the words, one space between neighbours and the NUL: "ab" and "cde" give 2 +
	// 1 + 3 + 1 = 7. Empty words still get their space, and an array without words has size 0, not
	// 1.
	const join_case cases[] = {
		{{}, nullptr, 0},
		{{"one"}, "one", 4},
		{{"ab", "cde"}, "ab cde", 7},
		{{"", ""}, " ", 2},
		{{"", "x"}, " x", 3},
		{{"x", ""}, "x ", 3},
		{{""}, "", 1},
		{{"a", "b", "c"}, "a b c", 6},
		{{"\xff", "\t"}, "\xff \t", 4},
	};

	for (const join_case &c : cases) {
		std::vector<char *> vect;
		char *r;

		for (const char *w : c.words)
			vect.push_back((char *)w);
		vect.push_back(nullptr);
		SCOPED_TRACE(c.joined ? c.joined : "(empty)");
		EXPECT_EQ(my_vect_size(vect.data()), c.size);
		r = my_vect2str(vect.data());
		if (!c.joined) {
			EXPECT_EQ(r, nullptr);
			continue;
		}
		ASSERT_NE(r, nullptr);
		EXPECT_STREQ(r, c.joined);
		EXPECT_EQ((int)strlen(r) + 1, c.size);
		free(r);
	}
	EXPECT_EQ(my_vect2str(nullptr), nullptr);
	EXPECT_EQ(my_vect_size(nullptr), -1);
}

/* Splitting and joining again turns each run of separators between words
 * into one space and drops them at both ends. */
TEST(MyStr2vect, RoundTripNormalisesSeparators)
{
	char **v = my_str2vect("\n  alpha\t\t beta \n\ngamma\t");
	char *joined;

	ASSERT_NE(v, nullptr);
	joined = my_vect2str(v);
	ASSERT_NE(joined, nullptr);
	EXPECT_STREQ(joined, "alpha beta gamma");
	// 5 + 1 + 4 + 1 + 5 bytes and the NUL.
	EXPECT_EQ(my_vect_size(v), 17);
	free(joined);
	free_vect(v);
}

}
