// The search syntax, as a table: each query against the words it must
// show and those it must not, in the C locale and in UTF-8.
#include <errno.h>
#include <locale.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu.h"
#include "search_cases.h"

namespace {

class MenuSearch : public ::testing::Test {
protected:
	void TearDown() override { setlocale(LC_CTYPE, "C"); }

public:
	// Whether query shows word.
	static bool shows(const std::string &query, const std::string &word,
			  int flags = 0)
	{
		menu_search s;

		EXPECT_EQ(search_compile_as(&s, query.data(), query.size(), flags), 0);
		bool shown = search_match(&s, word.data(), word.size());
		// A word shown has a score, and a word hidden none.
		EXPECT_EQ(search_score(&s, word.data(), word.size()) >= 0, shown);
		search_free(&s);
		EXPECT_EQ(s.terms, nullptr);
		EXPECT_EQ(s.count, 0);
		return shown;
	}
};

void check_table(const search_case *cases, size_t count)
{
	for (size_t k = 0; k < count; k++) {
		const search_case &c = cases[k];

		for (const char *locale : {"C", "C.UTF-8"}) {
			if (c.locale && strcmp(c.locale, locale))
				continue;
			ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr) << locale;
			SCOPED_TRACE(std::string(c.name) + " in " + locale + ": " +
				     testing::PrintToString(c.query));
			for (const auto &w : c.shown)
				EXPECT_TRUE(MenuSearch::shows(c.query, w, c.flags))
					<< testing::PrintToString(w);
			for (const auto &w : c.hidden)
				EXPECT_FALSE(MenuSearch::shows(c.query, w, c.flags))
					<< testing::PrintToString(w);
		}
	}
}

TEST_F(MenuSearch, SyntaxTable)
{
	check_table(search_cases, sizeof search_cases / sizeof *search_cases);
}

TEST_F(MenuSearch, FuzzySyntaxTable)
{
	check_table(fuzzy_cases, sizeof fuzzy_cases / sizeof *fuzzy_cases);
}

TEST_F(MenuSearch, SmartCaseTable)
{
	check_table(case_cases, sizeof case_cases / sizeof *case_cases);
}

TEST_F(MenuSearch, AccentsAndFormsTable)
{
	check_table(accent_cases, sizeof accent_cases / sizeof *accent_cases);
}

// The order that search_score gives, as the program ranks: the higher
// score first, then the shorter word, then input order; with no term,
// input order. The cases of the program's own options are the program's
// test's.
TEST_F(MenuSearch, RankTable)
{
	for (const auto &c : rank_cases) {
		if (!c.options.empty())
			continue;
		for (const char *locale : {"C", "C.UTF-8"}) {
			ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr);
			SCOPED_TRACE(std::string(c.name) + " in " + locale);
			menu_search s;
			ASSERT_EQ(search_compile(&s, c.query.data(), c.query.size()), 0);
			std::vector<std::pair<int, size_t>> ranked;
			for (size_t i = 0; i < c.words.size(); i++) {
				int score = search_score(&s, c.words[i].data(),
							 c.words[i].size());
				EXPECT_LE(score, MENU_SCORE_MAX);
				if (score >= 0)
					ranked.push_back({score, i});
			}
			auto better = [&](const auto &a, const auto &b) {
				if (a.first != b.first)
					return a.first > b.first;
				return c.words[a.second].size() <
				       c.words[b.second].size();
			};
			if (s.count > 0)
				std::stable_sort(ranked.begin(), ranked.end(), better);
			std::vector<std::string> order;
			for (auto &r : ranked)
				order.push_back(c.words[r.second]);
			EXPECT_EQ(order, c.order);
			search_free(&s);
		}
	}
}

// A word of ASCII bytes alone is scored from its bytes, any other read by
// characters: the two must agree. The same word with a character after
// it that no term can match (the euro sign) takes the other way; its score
// and its marks must be the same, for words and queries from a fixed-seed
// generator, with the classes that bonuses tell apart.
TEST_F(MenuSearch, AsciiWordsScoreAsWordsReadByCharacters)
{
	seeded_words gen = {"abcABC/_-. 1", 0x9e3779b97f4a7c15ull};
	for (const char *locale : {"C", "C.UTF-8"}) {
		ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr);
		for (int round = 0; round < 3000; round++) {
			// Fuzzy, exact and prefix terms; a suffix would see the
			// character added.
			const char *forms[] = {"", "", "'", "^"};
			std::string query = forms[gen.next(4)] + gen.word(4);
			if (gen.next(3) == 0)
				query += " " + gen.word(3);
			std::string word = gen.word(60);
			std::string other = word + "\xe2\x82\xac";
			menu_search s;
			menu_mark a[8], b[8];

			SCOPED_TRACE(locale + (": " + testing::PrintToString(query) + " in " +
					       testing::PrintToString(word)));
			ASSERT_EQ(search_compile(&s, query.data(), query.size()), 0);
			ASSERT_EQ(search_score(&s, word.data(), word.size()),
				  search_score(&s, other.data(), other.size()));
			int n = search_marks(&s, word.data(), word.size(), a, 8);
			ASSERT_EQ(n, search_marks(&s, other.data(), other.size(), b, 8));
			for (int k = 0; k < n; k++) {
				EXPECT_EQ(a[k].at, b[k].at);
				EXPECT_EQ(a[k].bytes, b[k].bytes);
			}
			search_free(&s);
		}
	}
}

// Where a word matched: the characters of the alignment that scores best.
TEST_F(MenuSearch, MarksTable)
{
	const struct {
		const char *locale;
		std::string query;
		std::string word;
		std::vector<size_t> at; // the byte where each mark starts
		std::vector<size_t> bytes;
	} cases[] = {
		{"C", "rdkey", "menu/read_keys.cpp", {5, 8, 10, 11, 12}, {1, 1, 1, 1, 1}},
		{"C", "ab", "xab ab", {4, 5}, {1, 1}},
		{"C", "'ab", "xab ab", {4, 5}, {1, 1}},
		{"C", "b$ ^a", "ab", {0, 1}, {1, 1}},
		{"C", "a ab", "ab", {0, 1}, {1, 1}},
		{"C", "!x", "ab", {}, {}},
		{"C", "zz | ab", "ab", {0, 1}, {1, 1}},
		{"C", "ab", "xy", {}, {}},
		{"C.UTF-8", "e", "\xc3\xa9t\xc3\xa9", {0}, {2}},
		{"C.UTF-8", "et", "e\xcc\x81t", {0, 3}, {3, 1}},
		{"C.UTF-8", "t", "\xc3\xa9t\xc3\xa9", {2}, {1}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.query + " on " + c.word);
		ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr);
		menu_search s;
		ASSERT_EQ(search_compile(&s, c.query.data(), c.query.size()), 0);
		menu_mark marks[8];
		int n = search_marks(&s, c.word.data(), c.word.size(), marks, 8);
		std::vector<size_t> at, bytes;
		for (int k = 0; k < n; k++) {
			at.push_back(marks[k].at);
			bytes.push_back(marks[k].bytes);
		}
		EXPECT_EQ(at, c.at);
		EXPECT_EQ(bytes, c.bytes);
		// Room for fewer: the first ones.
		if (c.at.size() > 1) {
			EXPECT_EQ(search_marks(&s, c.word.data(), c.word.size(), marks, 1), 1);
			EXPECT_EQ(marks[0].at, c.at[0]);
		}
		search_free(&s);
	}
}

// A word drawn with its marks: "[" and "]" stand for the emphasis.
std::string drawn;
int draw_byte(int c)
{
	drawn += (char)c;
	return c;
}
void draw_emphasis(int on)
{
	drawn += on ? "[" : "]";
}

TEST_F(MenuSearch, MarkedWordsAndTheirScroll)
{
	const struct {
		const char *name;
		std::string word;
		int columns;
		std::vector<menu_mark> marks;
		std::string out;
		int width;
	} cases[] = {
		{"whole", "abcd", 10, {{1, 1}, {2, 1}}, "a[bc]d", 4},
		{"whole, no marks", "abcd", -1, {}, "abcd", 4},
		{"cut, the mark shows", "abcdefgh", 5, {{1, 1}}, "a[b]cd>", 5},
		{"cut before the mark: scrolled", "abcdefghij", 5, {{8, 1}},
		 "<gh[i]j", 5},
		{"scrolled, cut after the marks", "abcdefghijklmn", 6, {{6, 1}, {7, 1}},
		 "<ef[gh]>", 6},
		{"scrolled to the first mark, not past it", "abcdefghijklmnop", 6,
		 {{5, 1}, {14, 1}}, "<[f]ghi>", 6},
		{"controls in notation", "abcdefg", 5, {{7, 1}}, "<fg[^A]", 5},
		{"marks past the end", "ab", 5, {{1, 1}, {9, 1}}, "a[b]", 2},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		drawn.clear();
		int width = put_marked(c.word.c_str(), c.columns, c.marks.data(),
				       (int)c.marks.size(), draw_byte, draw_emphasis);
		EXPECT_EQ(drawn, c.out);
		EXPECT_EQ(width, c.width);
	}
}

// The terms as compiled: their ties and their folded characters.
TEST_F(MenuSearch, TermsAreCompiledInOrder)
{
	menu_search s;
	const std::string query = " !^Ab\\ c$  d ";

	ASSERT_EQ(search_compile(&s, query.data(), query.size()), 0);
	ASSERT_EQ(s.count, 2);
	EXPECT_EQ(s.terms[0].exclude, 1);
	EXPECT_EQ(s.terms[0].at_start, 1);
	EXPECT_EQ(s.terms[0].at_end, 1);
	EXPECT_EQ(s.terms[0].fuzzy, 0);
	// An uppercase letter: the term matches case exactly, unfolded.
	EXPECT_EQ(s.terms[0].exact_case, 1);
	ASSERT_EQ(s.terms[0].length, 4);
	EXPECT_EQ(std::vector<wint_t>(s.terms[0].chars, s.terms[0].chars + 4),
		  (std::vector<wint_t>{'A', 'b', ' ', 'c'}));
	EXPECT_EQ(s.terms[1].fuzzy, 1);
	EXPECT_EQ(s.terms[1].exact_case, 0);
	EXPECT_NE(s.terms[0].group, s.terms[1].group);
	EXPECT_EQ(s.terms[1].length, 1);
	EXPECT_EQ(s.terms[1].exclude + s.terms[1].at_start + s.terms[1].at_end, 0);
	search_free(&s);
	search_free(&s);

	// The query is its length bytes, NUL or none.
	ASSERT_EQ(search_compile(&s, "ab", 1), 0);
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
	EXPECT_TRUE(search_match(&s, "xabc", 3));
	EXPECT_FALSE(search_match(&s, "xabc", 2));
	search_free(&s);
}

// A byte added to a query narrows it only where every word it shows was
// shown before: a plain character at the end of a term that is not
// turned round.
TEST_F(MenuSearch, WhatAByteAddedNarrows)
{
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
		{"a", '\'', false},    {"a", '|', false},     {"'", 'b', false},
		{"a | ", 'b', false},  {"a |\t", 'b', false}, {"a | b", 'c', true},
		{"a || ", 'b', true},  {"a \\| ", 'b', true},  {"'a", 'b', true},
		{"!'a", 'b', false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.query) + " + " +
			     testing::PrintToString(c.c));
		EXPECT_EQ(search_narrows(c.query, strlen(c.query), c.c), c.narrows);
	}
	// Each claimed narrowing holds on words that tell.
	const std::vector<std::string> words = {"a", "ab", "ba", "a b", "^ab",
						"!ab", "b", "abc", "a$b", "'ab",
						"a|b", "c", "bc", "x"};
	for (const auto &c : cases) {
		if (!c.narrows)
			continue;
		std::string longer = std::string(c.query) + c.c;
		for (const auto &w : words)
			if (shows(longer, w)) {
				EXPECT_TRUE(shows(c.query, w))
					<< c.query << " -> " << longer << " on " << w;
			}
	}
}

}
