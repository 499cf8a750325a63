/*
 * Strings at and past the largest length an int can count, INT_MAX bytes,
 * made with the vast fixture (a few megabytes of memory), each ending
 * against an unmapped page. Past the limit every routine that gives a
 * length or a position, copies, joins or duplicates answers its sentinel
 * and writes and allocates nothing; the pointer searches, the comparison
 * and the bounded routines work at any length. Each scan of 2 to 4 GiB
 * takes a fraction of a second.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "my.h"

namespace {

const size_t FITS = INT_MAX;
const size_t OVER = (size_t)INT_MAX + 1;
/* An int count of this wraps to 16. */
const size_t WRAPS = (4ul << 30) + 16;
const size_t HALF = 1ul << 30;

TEST(Vast, StrlenUpToIntMaxThenMinusOne)
{
	const struct {
		size_t len;
		int expect;
	} cases[] = {{FITS, INT_MAX}, {OVER, -1}, {OVER + 1, -1}, {WRAPS, -1}};

	for (const auto &c : cases) {
		vast v(c.len);

		SCOPED_TRACE(c.len);
		EXPECT_EQ(my_strlen(v.str()), c.expect);
	}
}

/* Refused before a byte moves: the string is read-only, so a write would
 * fault. */
TEST(Vast, RevstrRefusesAndWritesNothing)
{
	for (size_t len : {OVER + 1, WRAPS}) {
		vast v(len);

		SCOPED_TRACE(len);
		v.read_only();
		EXPECT_EQ(my_revstr(v.str()), -1);
	}
}

/* Positions up to INT_MAX - 1 are found; a string past the limit gives -1
 * wherever the byte is, the pointer searches find it all the same. */
TEST(Vast, SearchesByPositionAndByPointer)
{
	const struct {
		size_t len;
		size_t first, last; /* where 'b' is put */
		int index, rindex;
	} cases[] = {
		{FITS, 0, FITS - 1, 0, INT_MAX - 1},
		{FITS, FITS - 1, FITS - 1, INT_MAX - 1, INT_MAX - 1},
		{OVER + 1, 3, OVER, -1, -1},
		{WRAPS, WRAPS - 11, WRAPS - 11, -1, -1},
	};

	for (const auto &c : cases) {
		vast v(c.len);
		char *s = v.str();

		SCOPED_TRACE(::testing::Message() << c.len << " bytes, b at " << c.first);
		v.set(c.first, 'b');
		v.set(c.last, 'b');
		EXPECT_EQ(my_strindex(s, 'b'), c.index);
		EXPECT_EQ(my_strrindex(s, 'b'), c.rindex);
		EXPECT_EQ(my_strfind(s, 'b'), s + c.first);
		EXPECT_EQ(my_strrfind(s, 'b'), s + c.last);
	}
}

TEST(Vast, IndexSearchesWithoutAMatch)
{
	vast v(WRAPS);

	EXPECT_EQ(my_strindex(v.str(), 'b'), -1);
	EXPECT_EQ(my_strrindex(v.str(), 'b'), -1);
	EXPECT_EQ(my_strfind(v.str(), 'b'), nullptr);
	EXPECT_EQ(my_strrfind(v.str(), 'b'), nullptr);
}

/* The whole strings decide, however long: the difference in the last byte,
 * 2^31 bytes in, is found. The bounded comparison stops at its bound. */
TEST(Vast, StrcmpComparesToTheEnd)
{
	vast a(OVER + 1);
	vast b(OVER + 1);

	b.set(OVER, 'b');
	EXPECT_EQ(my_strcmp(a.str(), b.str()), -1);
	EXPECT_EQ(my_strcmp(b.str(), a.str()), 1);
	EXPECT_EQ(my_strncmp(a.str(), b.str(), INT_MAX), 0);
	b.set(OVER, 'a');
	EXPECT_EQ(my_strcmp(a.str(), b.str()), 0);
}

TEST(Vast, StrcmpShorterIsLower)
{
	vast a(OVER);
	vast b(OVER + 1);

	EXPECT_EQ(my_strcmp(a.str(), b.str()), -1);
}

/* The destination is a page before an unmapped one, filled with a
 * sentinel: nothing of it may change. my_strncpy reads only its bound. */
TEST(Vast, StrcpyRefusesAndWritesNothing)
{
	guarded g;
	const std::string sentinel(g.size(), 'z');

	for (size_t len : {OVER, WRAPS}) {
		vast v(len);
		char *dst = g.at_start(sentinel);

		SCOPED_TRACE(len);
		EXPECT_EQ(my_strcpy(dst, v.str()), nullptr);
		EXPECT_EQ(std::string(dst, g.size()), sentinel);
		EXPECT_EQ(my_strncpy(dst, v.str(), 5), dst);
		EXPECT_STREQ(dst, "aaaaa");
	}
}

/* heap_arm counts every request: a refused string asks for none, and a
 * result that fits asks for its block (which the cap then refuses: the
 * test has no 2 GiB to give). */
size_t requests(const std::function<void *()> &call, bool *null)
{
	void *r;

	heap_arm(0);
	r = call();
	*null = r == nullptr;
	free(r);
	return heap_disarm().attempts;
}

TEST(Vast, StrdupRefusesWithoutAllocating)
{
	for (size_t len : {OVER + 1, WRAPS}) {
		vast v(len);
		bool null;

		SCOPED_TRACE(len);
		EXPECT_EQ(requests([&] { return (void *)my_strdup(v.str()); }, &null), 0u);
		EXPECT_TRUE(null);
	}
}

/* A side of the joins: NONE for NULL, else a vast string of that length. */
const size_t NONE = SIZE_MAX;

struct side {
	explicit side(size_t len) : v(len == NONE ? nullptr : new vast(len))
	{
	}
	char *str() const
	{
		return v ? v->str() : nullptr;
	}
	std::unique_ptr<vast> v;
};

/* Each case maps its own strings, so that no more than two are mapped at
 * a time. */
TEST(Vast, JoinsRefuseASideOrATotalPastIntMax)
{
	const struct {
		const char *what;
		size_t la, lb;
		int n; /* -1: my_strconcat, else my_strnconcat's bound */
		size_t asks;
	} cases[] = {
		{"concat: a too long", OVER + 1, 1, -1, 0},
		{"concat: b too long", 1, OVER + 1, -1, 0},
		{"concat: a too long, b NULL", WRAPS, NONE, -1, 0},
		{"concat: total INT_MAX + 1", FITS, 1, -1, 0},
		{"concat: total 2^31 + 2", OVER / 2 + 1, OVER / 2 + 1, -1, 0},
		{"concat: total INT_MAX", HALF, FITS - HALF, -1, 1},
		{"nconcat: a too long", OVER + 1, 1, 1, 0},
		{"nconcat: total INT_MAX + 1", FITS, OVER, 1, 0},
		{"nconcat: total INT_MAX", FITS, OVER, 0, 1},
	};

	for (const auto &c : cases) {
		side a(c.la);
		side b(c.lb);
		bool null;

		SCOPED_TRACE(c.what);
		EXPECT_EQ(requests(
				  [&] {
					  return c.n < 0 ? (void *)my_strconcat(a.str(), b.str())
							 : (void *)my_strnconcat(a.str(), b.str(), c.n);
				  },
				  &null),
			  c.asks);
		EXPECT_TRUE(null);
	}
}

/* Only b's bound counts: a prefix of a string of any length. */
TEST(Vast, StrnconcatTakesAPrefixOfAnyLength)
{
	vast v(WRAPS);
	char *r = my_strnconcat("x", v.str(), 3);

	ASSERT_NE(r, nullptr);
	EXPECT_STREQ(r, "xaaa");
	free(r);
}

/* The longer string holds two words, so a count of words would not show
 * the length. */
TEST(Vast, Str2vectRefusesWithoutAllocating)
{
	for (size_t len : {OVER, WRAPS}) {
		vast v(len);
		bool null;

		SCOPED_TRACE(len);
		if (len == WRAPS)
			v.set(3, ' ');
		EXPECT_EQ(requests([&] { return (void *)my_str2vect(v.str()); }, &null), 0u);
		EXPECT_TRUE(null);
	}
}

/* my_vect_size is the size of the block my_vect2str fills, NUL included;
 * both refuse a word, or a total, past INT_MAX. */
TEST(Vast, WordVectorsAtTheLimit)
{
	const struct {
		const char *what;
		size_t first, second; /* word lengths; NONE: no second word */
		int size;
		size_t asks;
	} cases[] = {
		{"a word of 2^32 + 16 bytes", WRAPS, NONE, -1, 0},
		{"a word after a word", 1, OVER + 1, -1, 0},
		{"total 2^31 + 2", HALF, HALF, -1, 0},
		/* sizes HALF + 1 and INT_MAX - HALF */
		{"total INT_MAX + 1", HALF, FITS - HALF - 1, -1, 0},
		{"total INT_MAX", HALF, FITS - HALF - 2, INT_MAX, 1},
	};

	for (const auto &c : cases) {
		side first(c.first);
		side second(c.second);
		char *words[] = {first.str(), second.str(), nullptr};
		bool null;

		SCOPED_TRACE(c.what);
		EXPECT_EQ(my_vect_size(words), c.size);
		EXPECT_EQ(requests([&] { return (void *)my_vect2str(words); }, &null), c.asks);
		EXPECT_TRUE(null);
	}
}

}
