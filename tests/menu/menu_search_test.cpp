// The search syntax, as a table: each query against the words it must
// show and those it must not, in the C locale and in UTF-8.
#include <errno.h>
#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu.h"

namespace {

// Runs the search routines on small queries and words and checks what they show. The table test
// sends each query and word through shows, which compiles, matches and frees afresh, so no
// compiled state passes from one pair to the next. The later tests call the routines directly to
// see the compiled terms, the handling of lengths, and search_narrows, whose positive answers are
// then checked against shows. The LC_CTYPE locale is shared by the whole process and decides how
// bytes become characters, so it must be set before a query is compiled.
class MenuSearch : public ::testing::Test {
protected:
	// Runs even when an ASSERT has left the test early, so a UTF-8 locale does not carry over into
	// the next test.
	void TearDown() override { setlocale(LC_CTYPE, "C"); }

	// Whether query shows word.
	static bool shows(const std::string &query, const std::string &word)
	{
		menu_search s;

		// EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
		// a function that returns bool.
		EXPECT_EQ(search_compile(&s, query.data(), query.size()), 0);
		bool shown = search_match(&s, word.data(), word.size());
		search_free(&s);
		// search_free must leave an empty search behind; the second search_free in
		// TermsAreCompiledInOrder relies on this.
		EXPECT_EQ(s.terms, nullptr);
		EXPECT_EQ(s.count, 0);
		return shown;
	}
};

const struct search_case {
	const char *name;
	const char *locale; // nullptr: both C and UTF-8
	std::string query;
	std::vector<std::string> shown;
	std::vector<std::string> hidden;
} search_cases[] = {
	{"nothing shows everything", nullptr, "", {"", "a", "\xff"}, {}},
	{"blanks alone show everything", nullptr, "  \t ", {"a", ""}, {}},
	{"a substring anywhere", nullptr, "ph", {"alpha", "phase", "graph"},
	 {"pah", "p h"}},
	{"ASCII letters of either case", nullptr, "ALph",
	 {"Alpha", "ALPHABET", "xalphx"}, {"alp"}},
	{"every term must match, in any order", nullptr, "ab cd",
	 {"abcd", "cdab", "cd-ab"}, {"abc", "cd", "a bcd"}},
	{"blanks between terms are not text", nullptr, "a  \tb", {"ba"}, {"a"}},
	{"a backslash makes a blank text", nullptr, "a\\ b", {"xa by"},
	 {"ab", "b a"}},
	{"a tab made text", nullptr, "a\\\tb", {"a\tb"}, {"a b", "ab"}},
	{"^ ties a term to the start", nullptr, "^ab", {"abc", "ABx"},
	 {"cab", "xab"}},
	{"$ ties a term to the end", nullptr, "ab$", {"cab", "AB"},
	 {"abc", "ab "}},
	{"^ and $: the whole word", nullptr, "^ab$", {"ab", "aB"},
	 {"abc", "cab", "a"}},
	{"$ finds the last place too", nullptr, "ab$", {"abab", "aab"}, {"aba"}},
	{"! turns a term round", nullptr, "!tmp", {"src", "tm"},
	 {"tmp", "a/TMP/b"}},
	{"! with ^", nullptr, "!^.", {"a.b", "x."}, {".git", "."}},
	{"! with $", nullptr, "!.o$", {"a.c", "a.o.c"}, {"a.o"}},
	{"terms together", nullptr, "^src .c$ !test",
	 {"src/main.c", "SRC/a.c"}, {"src/test.c", "lib/main.c", "src/main.h"}},
	{"a term of ! alone is text", nullptr, "!", {"hey!"}, {"hey"}},
	{"a term of ^ alone is text", nullptr, "^", {"a^b"}, {"ab"}},
	{"a term of $ alone is text", nullptr, "$", {"$HOME"}, {"HOME"}},
	{"a term of !^$ is text", nullptr, "!^$", {"x!^$"}, {"x"}},
	{"^ later in a term is text", nullptr, "a^b", {"xa^by"}, {"ab"}},
	{"! later in a term is text", nullptr, "a!", {"a!"}, {"a"}},
	{"$ earlier in a term is text", nullptr, "$a", {"x$ay"}, {"a"}},
	{"^ after a backslash is text", nullptr, "\\^a", {"x^a"}, {"ax"}},
	{"! after a backslash is text", nullptr, "\\!a", {"x!a"}, {"xa"}},
	{"$ after a backslash is text", nullptr, "a\\$", {"a$x"}, {"xa"}},
	{"a backslash before a backslash", nullptr, "a\\\\$", {"xa\\"},
	 {"a\\x", "a"}},
	{"a backslash before a letter is itself", nullptr, "c:\\d",
	 {"C:\\dos"}, {"c:d"}},
	{"a backslash at the end is itself", nullptr, "a\\", {"a\\b"}, {"ab"}},
	{"control bytes are text", nullptr, "\x01", {"a\x01"}, {"a"}},
	{"bytes that are no character match themselves", nullptr, "\xff",
	 {"a\xff", "\xff"}, {"a", "\xfe"}},
	{"no case beyond ASCII in the C locale", "C", "\xc3\xa9",
	 {"caf\xc3\xa9"}, {"CAF\xc3\x89"}},
	{"é finds É in UTF-8", "C.UTF-8", "\xc3\xa9",
	 {"CAF\xc3\x89", "caf\xc3\xa9"}, {"cafe", "CAFE"}},
	{"É finds é in UTF-8", "C.UTF-8", "CAF\xc3\x89$", {"caf\xc3\xa9"},
	 {"caf\xc3\xa9s"}},
	{"Greek and Cyrillic fold", "C.UTF-8", "\xce\xb1\xd0\xb1",
	 {"\xce\x91\xd0\x91"}, {"ab"}},
	{"^ and $ count characters in UTF-8", "C.UTF-8", "^\xc3\xa9$",
	 {"\xc3\x89"}, {"\xc3\xa9\xc3\xa9", "e"}},
	{"a character is matched whole, never by its bytes", "C.UTF-8",
	 "\xa9", {"\xa9"}, {"\xc3\xa9"}},
	{"a broken character in the query matches the same bytes", "C.UTF-8",
	 "\xc3", {"a\xc3"}, {"\xc3\xa9"}},
};

TEST_F(MenuSearch, SyntaxTable)
{
	for (const auto &c : search_cases) {
		for (const char *locale : {"C", "C.UTF-8"}) {
			// A row that names a locale runs once, in that one; a row with nullptr runs twice.
			if (c.locale && strcmp(c.locale, locale))
				continue;
			// Without the locale the row would be tested under the wrong character rules, so the
			// test stops here.
			ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr) << locale;
			SCOPED_TRACE(std::string(c.name) + " in " + locale + ": " +
				     testing::PrintToString(c.query));
			for (const auto &w : c.shown)
				EXPECT_TRUE(shows(c.query, w))
					<< testing::PrintToString(w);
			for (const auto &w : c.hidden)
				EXPECT_FALSE(shows(c.query, w))
					<< testing::PrintToString(w);
		}
	}
}

// The terms as compiled: their ties and their folded characters.
TEST_F(MenuSearch, TermsAreCompiledInOrder)
{
	menu_search s;
	// The leading blank starts no term and the trailing one adds none, so two terms remain. In the
	// first, the marks !, ^ and $ become flags and the backslash is dropped, leaving the four
	// characters a, b, blank, c, with A folded to a.
	const std::string query = " !^Ab\\ c$  d ";

	ASSERT_EQ(search_compile(&s, query.data(), query.size()), 0);
	ASSERT_EQ(s.count, 2);
	EXPECT_EQ(s.terms[0].exclude, 1);
	EXPECT_EQ(s.terms[0].at_start, 1);
	EXPECT_EQ(s.terms[0].at_end, 1);
	// ASSERT, since the next check reads four characters from the array.
	ASSERT_EQ(s.terms[0].length, 4);
	EXPECT_EQ(std::vector<wint_t>(s.terms[0].chars, s.terms[0].chars + 4),
		  (std::vector<wint_t>{'a', 'b', ' ', 'c'}));
	EXPECT_EQ(s.terms[1].length, 1);
	EXPECT_EQ(s.terms[1].exclude + s.terms[1].at_start + s.terms[1].at_end, 0);
	search_free(&s);
	search_free(&s);

	// The query is its length bytes, NUL or none.
	ASSERT_EQ(search_compile(&s, "ab", 1), 0);
	// Only the a was compiled; had the b been read too, "xa" would not match.
	EXPECT_TRUE(search_match(&s, "xa", 2));
	search_free(&s);
	ASSERT_EQ(search_compile(&s, nullptr, 0), 0);
	EXPECT_EQ(s.count, 0);
	EXPECT_TRUE(search_match(&s, "", 0));
}

// A word is its length bytes: what follows them is not looked at.
TEST_F(MenuSearch, WordIsItsLength)
{
	menu_search s;

	ASSERT_EQ(search_compile(&s, "ab$", 3), 0);
	// Three bytes make the word "xab", which ends in ab; two make "xa", which does not contain it.
	EXPECT_TRUE(search_match(&s, "xabc", 3));
	EXPECT_FALSE(search_match(&s, "xabc", 2));
	search_free(&s);
}

// A byte added to a query narrows it only where every word it shows was
// shown before: a plain character at the end of a term that is not
// turned round.
TEST_F(MenuSearch, WhatAByteAddedNarrows)
{
	// False means only that no narrowing is claimed: "a" and "a " show the same words. Elsewhere
	// the added byte really can bring words back: "!a" hides "a" but "!ab" shows it, and "a$"
	// hides "a$b" but "a$b" as text shows it.
	const struct {
		const char *query;
		char c;
		bool narrows;
	} cases[] = {
		{"", 'a', true},       {"a", 'b', true},      {"a ", 'b', true},
		{"^a", 'b', true},     {"!a ", 'b', true},    {"a\\ b", 'c', true},
		{"a", ' ', false},     {"a", '$', false},     {"a", '^', false},
		{"a", '!', false},     {"a", '\\', false},    {"a$", 'b', false},
		{"!a", 'b', false},    {"!", 'b', false},     {"^", 'b', false},
		{"a\\", 'b', false},   {"a", '\0', false},    {"x !a", 'b', false},
		{"\xc3", '\xa9', false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.query) + " + " +
			     testing::PrintToString(c.c));
		// The added byte is passed apart from the query, which lets the table try a NUL although
		// strlen measures the query.
		EXPECT_EQ(search_narrows(c.query, strlen(c.query), c.c), c.narrows);
	}
	// Each claimed narrowing holds on words that tell.
	const std::vector<std::string> words = {"a", "ab", "ba", "a b", "^ab",
						"!ab", "b", "abc", "a$b"};
	for (const auto &c : cases) {
		if (!c.narrows)
			continue;
		std::string longer = std::string(c.query) + c.c;
		for (const auto &w : words)
			if (shows(longer, w)) {
				// The longer query's words must be a subset: "ab" shows "ab", "^ab", "!ab" and
				// "abc" from the list, and "a" shows those as well.
				EXPECT_TRUE(shows(c.query, w))
					<< c.query << " -> " << longer << " on " << w;
			}
	}
}

}
