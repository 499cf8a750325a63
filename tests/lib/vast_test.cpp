/*
 * Strings at and past the largest length an int can count, INT_MAX bytes,
 * made with the vast fixture (a few megabytes of memory), each ending
 * against an unmapped page. Every routine that measures, searches, copies,
 * joins or splits is held at exactly INT_MAX and exactly INT_MAX + 1
 * bytes: up to INT_MAX it works, and a result of INT_MAX bytes is made
 * (into the harness's big blocks, which cost no memory); past the limit it
 * answers its sentinel and writes and allocates nothing. The pointer
 * searches, the comparison and the bounded routines work at any length.
 * Each scan of 2 to 4 GiB takes a fraction of a second.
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

		VAST_OR_SKIP(v);
		SCOPED_TRACE(c.len);
		EXPECT_EQ(my_strlen(v.str()), c.expect);
	}
}

/* Refused before a byte moves: the string is read-only, so a write would
 * fault. */
TEST(Vast, RevstrRefusesAndWritesNothing)
{
	for (size_t len : {OVER, OVER + 1, WRAPS}) {
		vast v(len);

		VAST_OR_SKIP(v);
		SCOPED_TRACE(len);
		v.read_only();
		EXPECT_EQ(my_revstr(v.str()), -1);
	}
}

/* The last byte, on the string's own last page, comes from the front: the
 * reversal ran from end to end. (The other bytes share their memory, so
 * only this one tells.) */
TEST(Vast, RevstrReversesIntMaxBytes)
{
	vast v(FITS, true);

	VAST_OR_SKIP(v);
	v.set(FITS - 1, 'z');
	EXPECT_EQ(my_revstr(v.str()), INT_MAX);
	EXPECT_EQ(v.str()[FITS - 1], 'a');
	EXPECT_EQ(v.str()[FITS], '\0');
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
		{OVER, 0, OVER - 1, -1, -1},
		{OVER, OVER - 1, OVER - 1, -1, -1},
		{OVER + 1, 3, OVER, -1, -1},
		{WRAPS, WRAPS - 11, WRAPS - 11, -1, -1},
	};

	for (const auto &c : cases) {
		vast v(c.len);
		char *s = v.str();

		VAST_OR_SKIP(v);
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

	VAST_OR_SKIP(v);
	EXPECT_EQ(my_strindex(v.str(), 'b'), -1);
	EXPECT_EQ(my_strrindex(v.str(), 'b'), -1);
	EXPECT_EQ(my_strfind(v.str(), 'b'), nullptr);
	EXPECT_EQ(my_strrfind(v.str(), 'b'), nullptr);
}

/* The whole strings decide, however long: the difference in the last byte,
 * 2^31 bytes in, is found. The bounded comparison stops at its bound. */
/* A difference in the last byte of strings of exactly INT_MAX and INT_MAX
 * + 1 bytes: the whole strings decide, the bounded comparison sees it only
 * within INT_MAX bytes. */
TEST(Vast, ComparisonsAtTheLimit)
{
	for (size_t len : {FITS, OVER}) {
		vast a(len);
		vast b(len);

		VAST_OR_SKIP(a);
		VAST_OR_SKIP(b);
		SCOPED_TRACE(len);
		b.set(len - 1, 'b');
		EXPECT_EQ(my_strcmp(a.str(), b.str()), -1);
		EXPECT_EQ(my_strncmp(a.str(), b.str(), INT_MAX), len == FITS ? -1 : 0);
	}
}

TEST(Vast, StrcmpComparesToTheEnd)
{
	vast a(OVER + 1);
	vast b(OVER + 1);

	VAST_OR_SKIP(a);
	VAST_OR_SKIP(b);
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

	VAST_OR_SKIP(a);
	VAST_OR_SKIP(b);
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

		VAST_OR_SKIP(v);
		SCOPED_TRACE(len);
		EXPECT_EQ(my_strcpy(dst, v.str()), nullptr);
		EXPECT_EQ(std::string(dst, g.size()), sentinel);
		EXPECT_EQ(my_strncpy(dst, v.str(), 5), dst);
		EXPECT_STREQ(dst, "aaaaa");
	}
}

/* The destination is a writable vast string: its last page, the only
 * one that holds what was written there alone, shows the copy's end. */
TEST(Vast, CopiesOfIntMaxBytes)
{
	vast dst(FITS, true);
	vast fits(FITS);
	vast over(OVER);

	VAST_OR_SKIP(dst);
	VAST_OR_SKIP(fits);
	VAST_OR_SKIP(over);
	dst.set(FITS - 1, 'z');
	EXPECT_EQ(my_strcpy(dst.str(), fits.str()), dst.str());
	EXPECT_EQ(dst.str()[FITS - 1], 'a');
	EXPECT_EQ(dst.str()[FITS], '\0');
	/* my_strncpy takes INT_MAX bytes of either, and writes the NUL. */
	for (const vast *src : {&fits, &over}) {
		SCOPED_TRACE(src->length());
		dst.set(FITS - 1, 'z');
		dst.set(FITS, 'z');
		EXPECT_EQ(my_strncpy(dst.str(), src->str(), INT_MAX), dst.str());
		EXPECT_EQ(dst.str()[FITS - 1], 'a');
		EXPECT_EQ(dst.str()[FITS], '\0');
	}
}

/* What a call asked of the heap, and what it gave: a result past HEAP_CAP
 * comes in a big block, and is checked for a string of `len` bytes of 'a'
 * (its last one) and the NUL after it, in a block of exactly len + 1
 * bytes. */
struct outcome {
	size_t asks;
	size_t largest;
	bool made;
};

outcome run(const std::function<void *()> &call, size_t len)
{
	outcome o;
	char *r;
	heap_stats st;

	heap_arm(0, true);
	r = (char *)call();
	o.made = r != nullptr;
	if (r && len) {
		EXPECT_EQ(r[len - 1], 'a');
		EXPECT_EQ(r[len], '\0');
	}
	free(r);
	st = heap_disarm();
	EXPECT_EQ(st.freed, st.granted);
	o.asks = st.attempts;
	o.largest = st.largest;
	return o;
}

/* A refused string asks for no memory; one of INT_MAX bytes is copied
 * into a block of INT_MAX + 1. */
TEST(Vast, StrdupAtTheLimit)
{
	const struct {
		size_t len;
		bool made;
	} cases[] = {{FITS, true}, {OVER, false}, {OVER + 1, false}, {WRAPS, false}};

	for (const auto &c : cases) {
		vast v(c.len);
		outcome o;

		VAST_OR_SKIP(v);
		SCOPED_TRACE(c.len);
		o = run([&] { return (void *)my_strdup(v.str()); }, c.len);
		EXPECT_EQ(o.made, c.made);
		EXPECT_EQ(o.asks, c.made ? 1u : 0u);
		EXPECT_EQ(o.largest, c.made ? OVER : 0u);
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

/* A join of two sides: NONE for NULL, else a vast string of that length. */
struct join_case {
	const char *what;
	size_t la, lb;
	int n;	       /* -1: my_strconcat, else my_strnconcat's bound */
	size_t result; /* NONE: refused */
};

/* Each case maps its own strings, so that no more than two are mapped at
 * a time. A result of exactly INT_MAX bytes is made; one byte more is
 * refused before anything is asked of the heap. */
void join_at_the_limit(const join_case &c)
{
	side a(c.la);
	side b(c.lb);
	bool made = c.result != NONE;
	outcome o;

	if ((a.v && !a.str()) || (b.v && !b.str()))
		GTEST_SKIP() << "the system refused to map the strings of " << c.what;
	SCOPED_TRACE(c.what);
	o = run(
		[&] {
			return c.n < 0 ? (void *)my_strconcat(a.str(), b.str())
				       : (void *)my_strnconcat(a.str(), b.str(), c.n);
		},
		made ? c.result : 0);
	EXPECT_EQ(o.made, made);
	EXPECT_EQ(o.asks, made ? 1u : 0u);
	EXPECT_EQ(o.largest, made ? c.result + 1 : 0u);
}

TEST(Vast, StrconcatAtTheLimit)
{
	const join_case cases[] = {
		{"a of INT_MAX, b NULL", FITS, NONE, -1, FITS},
		{"a of INT_MAX + 1, b NULL", OVER, NONE, -1, NONE},
		{"b of INT_MAX + 1, a empty", 0, OVER, -1, NONE},
		{"a too long", OVER + 1, 1, -1, NONE},
		{"b too long", 1, OVER + 1, -1, NONE},
		{"a too long, b NULL", WRAPS, NONE, -1, NONE},
		{"total INT_MAX", HALF, FITS - HALF, -1, FITS},
		{"total INT_MAX + 1", FITS, 1, -1, NONE},
		{"total 2^31 + 2", OVER / 2 + 1, OVER / 2 + 1, -1, NONE},
	};

	for (const join_case &c : cases) {
		join_at_the_limit(c);
		if (IsSkipped())
			return;
	}
}

TEST(Vast, StrnconcatAtTheLimit)
{
	const join_case cases[] = {
		{"a of INT_MAX, nothing of b", FITS, OVER, 0, FITS},
		{"INT_MAX bytes of a b of INT_MAX + 1", 0, OVER, INT_MAX, FITS},
		{"a of INT_MAX + 1", OVER, 1, 1, NONE},
		{"a too long", OVER + 1, 1, 1, NONE},
		{"total INT_MAX + 1", FITS, OVER, 1, NONE},
	};

	for (const join_case &c : cases) {
		join_at_the_limit(c);
		if (IsSkipped())
			return;
	}
}

/* Only b's bound counts: a prefix of a string of any length. */
TEST(Vast, StrnconcatTakesAPrefixOfAnyLength)
{
	vast v(WRAPS);
	char *r;

	VAST_OR_SKIP(v);
	r = my_strnconcat("x", v.str(), 3);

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
		outcome o;

		VAST_OR_SKIP(v);
		SCOPED_TRACE(len);
		if (len == WRAPS)
			v.set(3, ' ');
		o = run([&] { return (void *)my_str2vect(v.str()); }, 0);
		EXPECT_FALSE(o.made);
		EXPECT_EQ(o.asks, 0u);
	}
}

/* One word of INT_MAX bytes: the array, then the word's block of INT_MAX
 * + 1 bytes, which holds the word and its NUL. */
TEST(Vast, Str2vectSplitsIntMaxBytes)
{
	vast v(FITS);
	char **words;
	heap_stats st;

	VAST_OR_SKIP(v);
	heap_arm(0, true);
	words = my_str2vect(v.str());
	ASSERT_NE(words, nullptr);
	ASSERT_NE(words[0], nullptr);
	EXPECT_EQ(words[1], nullptr);
	EXPECT_EQ(words[0][FITS - 1], 'a');
	EXPECT_EQ(words[0][FITS], '\0');
	free(words[0]);
	free(words);
	st = heap_disarm();
	EXPECT_EQ(st.attempts, 2u);
	EXPECT_EQ(st.largest, OVER);
	EXPECT_EQ(st.freed, st.granted);
}

/* Two words: NONE for no second word. my_vect_size is the size of the
 * block my_vect2str fills, NUL included, while it fits an int; my_vect2str
 * makes a string of INT_MAX bytes, whose block has one more (my_vect_size
 * -1), and refuses a longer one, or a word past INT_MAX, before asking for
 * memory. */
struct words_case {
	const char *what;
	size_t first, second;
	int size;
	size_t result; /* NONE: refused */
};

void words_at_the_limit(const words_case &c)
{
	side first(c.first);
	side second(c.second);
	char *words[] = {first.str(), second.str(), nullptr};
	bool made = c.result != NONE;
	outcome o;

	if (!first.str() || (second.v && !second.str()))
		GTEST_SKIP() << "the system refused to map the words of " << c.what;
	SCOPED_TRACE(c.what);
	EXPECT_EQ(my_vect_size(words), c.size);
	o = run([&] { return (void *)my_vect2str(words); }, made ? c.result : 0);
	EXPECT_EQ(o.made, made);
	EXPECT_EQ(o.asks, made ? 1u : 0u);
	EXPECT_EQ(o.largest, made ? c.result + 1 : 0u);
}

TEST(Vast, WordsAtTheLimit)
{
	const words_case cases[] = {
		{"a word of 2^32 + 16 bytes", WRAPS, NONE, -1, NONE},
		{"a word of INT_MAX + 1 bytes", OVER, NONE, -1, NONE},
		{"a word of INT_MAX bytes", FITS, NONE, -1, FITS},
		{"a word of INT_MAX - 1 bytes", FITS - 1, NONE, INT_MAX, FITS - 1},
		{"a word after a word", 1, OVER + 1, -1, NONE},
	};

	for (const words_case &c : cases) {
		words_at_the_limit(c);
		if (IsSkipped())
			return;
	}
}

/* Joined: the first word, a space, the second word. */
TEST(Vast, JoinedWordsAtTheLimit)
{
	const words_case cases[] = {
		{"an empty word, then one of INT_MAX bytes", 0, FITS, -1, NONE},
		{"total 2^31 + 2", HALF, HALF, -1, NONE},
		{"a join of INT_MAX + 1 bytes", HALF, FITS - HALF, -1, NONE},
		{"a join of INT_MAX bytes", HALF, FITS - HALF - 1, -1, FITS},
		{"a join of INT_MAX - 1 bytes", HALF, FITS - HALF - 2, INT_MAX, FITS - 1},
	};

	for (const words_case &c : cases) {
		words_at_the_limit(c);
		if (IsSkipped())
			return;
	}
}

}
