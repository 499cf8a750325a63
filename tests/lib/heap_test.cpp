#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "my.h"

namespace {

void free_vect(char **vect)
{
	for (char **w = vect; *w; w++)
		free(*w);
	free(vect);
}

/*
 * Fails the first, then the second, ... allocation of one call until a
 * call gets through with every allocation granted. Each failed call must
 * answer NULL and give back every block it had obtained. Returns the
 * number of allocations the successful call made.
 */
size_t exhaust(const std::function<void *()> &call, const std::function<void(void *)> &release)
{
	for (size_t fail_at = 1;; fail_at++) {
		heap_stats st;
		void *r;

		heap_arm(fail_at);
		r = call();
		st = heap_disarm();
		if (st.attempts < fail_at) {
			EXPECT_NE(r, nullptr);
			release(r);
			return st.attempts;
		}
		SCOPED_TRACE(::testing::Message() << "allocation " << fail_at << " failed");
		EXPECT_EQ(r, nullptr);
		EXPECT_EQ(st.granted, st.freed) << "blocks leaked";
		if (r)
			release(r);
		if (fail_at > 64) {
			ADD_FAILURE() << "never succeeded";
			return 0;
		}
	}
}

TEST(HeapExhausted, StringBuildersAnswerNullAndLeakNothing)
{
	const char a[] = "left";
	const char b[] = "right";

	EXPECT_EQ(exhaust([&] { return (void *)my_strdup(a); }, free), 1u);
	EXPECT_EQ(exhaust([&] { return (void *)my_strconcat(a, b); }, free), 1u);
	EXPECT_EQ(exhaust([&] { return (void *)my_strconcat(nullptr, b); }, free), 1u);
	EXPECT_EQ(exhaust([&] { return (void *)my_strnconcat(a, b, 2); }, free), 1u);
	EXPECT_STREQ(a, "left");
	EXPECT_STREQ(b, "right");
}

TEST(HeapExhausted, Str2vectReleasesWhatItBuilt)
{
	const char in[] = "  one two\tthree\n four ";

	EXPECT_EQ(exhaust([&] { return (void *)my_str2vect(in); },
			  [](void *v) { free_vect((char **)v); }),
		  5u);
	EXPECT_STREQ(in, "  one two\tthree\n four ");
	EXPECT_EQ(exhaust([&] { return (void *)my_str2vect(" \t"); },
			  [](void *v) { free_vect((char **)v); }),
		  1u);
}

TEST(HeapExhausted, Vect2str)
{
	char w1[] = "ab";
	char w2[] = "cde";
	char *vect[] = {w1, w2, nullptr};

	EXPECT_EQ(exhaust([&] { return (void *)my_vect2str(vect); }, free), 1u);
	EXPECT_EQ(vect[0], w1);
	EXPECT_EQ(vect[1], w2);
	EXPECT_EQ(vect[2], nullptr);
	EXPECT_STREQ(w1, "ab");
	EXPECT_STREQ(w2, "cde");
}

}
