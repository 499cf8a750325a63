// The search's cases as tables, shared by the library's test (search_score,
// search_marks) and the program's (-f): each query against the words it
// must show and those it must not, and the order of the words shown, in
// the C locale and in UTF-8.
#pragma once
#include <string>
#include <vector>

#include "menu.h"

namespace {

// Words from a fixed-seed generator, for the tests that want many: the
// same on every run. A word is up to most bytes of alphabet.
struct seeded_words {
	// The bytes that word draws from, ended by a zero byte, since its length is measured rather
	// than stored. It must hold at least one byte: with an empty one, the first letter drawn would
	// divide by zero. Letters are picked byte by byte, so a UTF-8 character here may come out in
	// pieces, and a byte listed twice comes up about twice as often.
	const char *alphabet;
	// The seed at first, then the generator's whole memory. Equal seeds, alphabets and calls give
	// equal words, and a copy of the struct repeats what the original goes on to give. Zero is a
	// usable seed, because the added constant moves the state off it.
	unsigned long long state;

	// Returns a number from 0 to n - 1 and moves the state on by one step, even for n of 1, where
	// the answer can only be 0. n must not be 0, as it is the divisor.
	unsigned next(unsigned n)
	{
		// A linear congruential step. The product is meant to overflow: unsigned arithmetic wraps
		// by definition, where a signed state would make the overflow undefined. The state moves
		// before it is read, so the first number is not just the seed's own bits.
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		// The low bits of such a generator repeat quickly (the lowest merely alternates,
		// multiplier and increment being odd), so only the top 31 of 64 bits are used. From seed 0
		// the state becomes 1442695040888963407, which shifted gives 167951807, so next(10)
		// returns 7 and next(4) returns 3.
		return (unsigned)(state >> 33) % n;
	}

	// The length runs from 0 to most, both included, so the empty word can come up. Each word
	// takes one draw for its length and one for each letter: from seed 0, word(3) draws the length
	// 3 and so uses four numbers. An extra draw anywhere changes every word after it. most must
	// stay below the largest unsigned, or most + 1 wraps to 0 and next divides by it.
	std::string word(unsigned most)
	{
		std::string w;
		unsigned letters = (unsigned)std::char_traits<char>::length(alphabet);

		// The length is drawn once, before any letter; k then only counts down. The test comes
		// before the body, so a length of 0 draws no letter.
		for (unsigned k = next(most + 1); k > 0; k--)
			w += alphabet[next(letters)];
		return w;
	}
};

// Rows fill these fields by position, so a field put in before flags shifts the values of every
// row below, and one added at the end needs a default.
struct search_case {
	const char *name;
	// Set where folding depends on the locale: the query \xc3\xa9 must hide CAF\xc3\x89 under "C"
	// and show it under "C.UTF-8". Check for nullptr before using it as a string.
	const char *locale; // nullptr: both C and UTF-8
	std::string query;
	// Here a hex escape runs on through every hex digit, so a literal is split before a letter
	// such as d: in "\xb3" "d" the join would otherwise read as one escape, \xb3d.
	std::vector<std::string> shown;
	// Near misses, each failing for the reason its row is about: for "ab cd" with -e, "a bcd" has
	// cd but no unbroken ab. Empty where the query matches everything.
	std::vector<std::string> hidden;
	// Left out, it is 0 and plain terms are fuzzy: rdkey then shows read_keys, which
	// MENU_SEARCH_EXACT hides.
	int flags = 0; // MENU_SEARCH_EXACT (-e), MENU_SEARCH_LITERAL (--literal)
};

// The syntax as it was before fuzzy terms, kept where -e keeps it.
const search_case search_cases[] = {
	{"nothing shows everything", nullptr, "", {"", "a", "\xff"}, {}},
	{"blanks alone show everything", nullptr, "  \t ", {"a", ""}, {}},
	{"-e: a substring anywhere", nullptr, "ph", {"alpha", "phase", "graph"},
	 {"pah", "p h"}, MENU_SEARCH_EXACT},
	{"ASCII letters of either case", nullptr, "alph",
	 {"Alpha", "ALPHABET", "xalphx"}, {"alp"}},
	{"every term must match, in any order", nullptr, "ab cd",
	 {"abcd", "cdab", "cd-ab"}, {"abc", "cd", "a bcd"}, MENU_SEARCH_EXACT},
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
	{"é finds É at the end in UTF-8", "C.UTF-8", "caf\xc3\xa9$",
	 {"CAF\xc3\x89"}, {"caf\xc3\xa9s"}},
	{"Greek and Cyrillic fold", "C.UTF-8", "\xce\xb1\xd0\xb1",
	 {"\xce\x91\xd0\x91"}, {"ab"}},
	{"^ and $ count characters in UTF-8", "C.UTF-8", "^\xc3\xa9$",
	 {"\xc3\x89"}, {"\xc3\xa9\xc3\xa9", "e"}},
	{"a character is matched whole, never by its bytes", "C.UTF-8",
	 "\xa9", {"\xa9"}, {"\xc3\xa9"}},
	{"a broken character in the query matches the same bytes", "C.UTF-8",
	 "\xc3", {"a\xc3"}, {"\xc3\xa9"}},
};

// fzf's syntax: fuzzy plain terms, 'exact, ! exact, | groups, -e.
const search_case fuzzy_cases[] = {
	{"a plain term is fuzzy", nullptr, "rdkey",
	 {"menu/read_keys.cpp", "RDKEY", "rdkey"}, {"keyrd", "rdke", "rd ke"}},
	{"fuzzy: in order", nullptr, "ac", {"abc", "a-c"}, {"cba", "ca"}},
	{"a gap that costs more than the match brings", nullptr, "sr",
	 {"tests/client/layout/util/video_platform42.cpp",
	  "s" + std::string(600, 'x') + "r"},
	 {"r" + std::string(600, 'x') + "s"}},
	{"'term is exact", nullptr, "'rdk", {"xrdkx"}, {"read_keys", "rd_k"}},
	{"' alone is text", nullptr, "'", {"it's"}, {"its"}},
	{"'^ is text after '", nullptr, "'^a", {"x^a"}, {"ab"}},
	{"!term excludes exactly", nullptr, "!rk", {"read_keys", "k"},
	 {"work", "RK"}},
	{"!'term excludes fuzzily", nullptr, "!'rk", {"abc", "kr"},
	 {"read_keys", "rk"}},
	{"| joins terms", nullptr, "login | main", {"login.c", "main.c"},
	 {"other", "lgn"}},
	{"a group and a term", nullptr, "^a | ^b c$", {"ac", "bc", "axc"},
	 {"cc", "ab", "ba"}},
	{"three in a group", nullptr, "'x | 'y | 'z", {"x", "y", "z"}, {"w"}},
	{"| at the ends joins nothing", nullptr, "| ab |", {"xaxb"}, {"x|", "b"}},
	{"| alone: no term", nullptr, "|", {"a", "|"}, {}},
	{"\\| is text", nullptr, "a\\|b", {"a|b", "xa|yb"}, {"ab"}},
	{"a|b without blanks is text", nullptr, "a|b", {"a|b"}, {"ab"}},
	{"\\ is a blank in a fuzzy term", nullptr, "a\\ c", {"ab c"},
	 {"abc"}},
	{"-e: plain terms exact", nullptr, "rdkey", {"xrdkeyx", "RDKEY"},
	 {"read_keys"}, MENU_SEARCH_EXACT},
	{"-e: 'term fuzzy", nullptr, "'rdkey", {"read_keys", "rdkey"}, {"keys"},
	 MENU_SEARCH_EXACT},
	{"-e: !term exact", nullptr, "!rk", {"read_keys"}, {"rk"},
	 MENU_SEARCH_EXACT},
	{"-e: | still joins", nullptr, "ab | cd", {"xab", "cdx"}, {"acbd"},
	 MENU_SEARCH_EXACT},
};

// Smart case, as the locale folds.
const search_case case_cases[] = {
	{"no uppercase: any case", nullptr, "abc", {"ABC", "aBc", "abc"},
	 {"ab"}},
	{"an uppercase letter: case exact", nullptr, "aBc", {"xaBc", "a-B-c"},
	 {"abc", "ABC"}},
	{"case exact, fuzzy", nullptr, "RK", {"ReadKeys", "RK"},
	 {"readkeys", "rk", "Rk"}},
	{"case exact, excluded", nullptr, "!Tmp", {"tmp", "TMP"}, {"xTmp"}},
	{"each term by itself", nullptr, "A b", {"Ab", "AB"}, {"ab", "aB"}},
	{"é: any case in UTF-8", "C.UTF-8", "\xc3\xa9",
	 {"\xc3\x89", "\xc3\xa9"}, {"e"}},
	{"É: case exact in UTF-8", "C.UTF-8", "\xc3\x89",
	 {"CAF\xc3\x89"}, {"caf\xc3\xa9"}},
	{"Greek capital: case exact", "C.UTF-8", "\xce\x91", {"\xce\x91"},
	 {"\xce\xb1"}},
	{"Greek small: any case", "C.UTF-8", "\xce\xb1",
	 {"\xce\x91", "\xce\xb1"}, {"a"}},
	{"É is no letter in C: any case", "C", "\xc3\x89", {"\xc3\x89"},
	 {"\xc3\xa9"}},
};

// Accents of Latin letters, and letters made of a letter and marks.
const search_case accent_cases[] = {
	{"cafe finds café and CAFÉ", "C.UTF-8", "cafe",
	 {"caf\xc3\xa9", "CAF\xc3\x89", "cafe"}, {"caf"}},
	{"an accent matches only itself", "C.UTF-8", "caf\xc3\xa9",
	 {"CAF\xc3\x89", "caf\xc3\xa9"}, {"cafe", "caf\xc3\xa8"}},
	{"--literal: cafe finds cafe alone", "C.UTF-8", "cafe", {"cafe", "CAFE"},
	 {"caf\xc3\xa9", "CAF\xc3\x89"}, MENU_SEARCH_LITERAL},
	{"letters with a stroke", "C.UTF-8", "lodz",
	 {"\xc5\x81\xc3\xb3" "d\xc5\xba"}, {"lod"}},
	{"case exact, accents still folded", "C.UTF-8", "E", {"\xc3\x89"},
	 {"\xc3\xa9", "e"}},
	{"exact terms fold accents too", "C.UTF-8", "^cafe$",
	 {"caf\xc3\xa9"}, {"caf\xc3\xa9s"}},
	{"é finds e and U+0301", "C.UTF-8", "\xc3\xa9",
	 {"e\xcc\x81", "E\xcc\x81"}, {"e", "e\xcc\x80"}},
	{"e and U+0301 finds é", "C.UTF-8", "e\xcc\x81",
	 {"\xc3\xa9", "\xc3\x89", "e\xcc\x81"}, {"e", "\xc3\xa8"}},
	{"two marks make one letter", "C.UTF-8", "\xe1\xba\xbf",
	 {"e\xcc\x82\xcc\x81", "\xc3\xaa" "\xcc\x81"}, {"e\xcc\x81"}},
	{"e finds e and U+0301", "C.UTF-8", "^e$", {"e\xcc\x81"}, {"ex"}},
	{"--literal: forms still match", "C.UTF-8", "\xc3\xa9",
	 {"e\xcc\x81"}, {"e"}, MENU_SEARCH_LITERAL},
	{"a mark on a letter it does not compose with", "C.UTF-8", "^q",
	 {"q\xcc\x81"}, {"\xc3\xa9"}},
	{"no accents in the C locale", "C", "cafe", {"cafe"},
	 {"caf\xc3\xa9"}},
};

// The order of the words shown: words in input order, then the query's
// words in the order shown. options are the program's besides the query.
struct rank_case {
	const char *name;
	// An empty or blank query ranks nothing, so such rows expect input order, or its reverse with
	// --tac.
	std::string query;
	// May include words that the query hides, such as xfoo.c for ^foo.
	std::vector<std::string> words;
	// The complete list, not only the relative order: a word of the input that is absent here must
	// not be shown, as mainmenu.c for mnmain, which has no a after its second m.
	std::vector<std::string> order;
	// One string for each argument, since a row may need several, as --tac with --no-sort does.
	std::vector<std::string> options = {};
};

// The rows go from the score to its ties: a better match first, then the shorter word, then input
// order. Most list the words in an order other than the expected one, so that leaving them
// unsorted would fail. With a query, --tac turns round only the ties (xa, ya gives ya, xa), but
// with --no-sort the whole input: ab, xa, b gives xa, ab, the b not matching.
const rank_case rank_cases[] = {
	{"the word's start first", "ab", {"xaby", "abxy"}, {"abxy", "xaby"}},
	{"after a delimiter", "ma", {"xmay", "x/ma"}, {"x/ma", "xmay"}},
	{"after each delimiter", "b", {"aaab", "aa b", "aa.b", "aa_b", "aa-b"},
	 {"aa b", "aa.b", "aa_b", "aa-b", "aaab"}},
	{"a lower-to-upper hump", "rk", {"xrxkxxxx", "readKeys"},
	 {"readKeys", "xrxkxxxx"}},
	{"consecutive before scattered", "abc", {"zaxbxcx", "zxxabcx"},
	 {"zxxabcx", "zaxbxcx"}},
	{"a shorter gap first", "ac", {"axxxc", "axc"}, {"axc", "axxxc"}},
	{"ties to the shorter word", "ab", {"ab-long", "ab"}, {"ab", "ab-long"}},
	{"then to input order", "a", {"ba", "ca", "da"}, {"ba", "ca", "da"}},
	{"mnmain", "mnmain", {"menu/program/main.cpp", "mainmenu.c", "menu/main.cpp"},
	 {"menu/main.cpp", "menu/program/main.cpp"}},
	{"rdkey: the boundaries", "rdkey", {"tests/rd.key", "menu/read_keys.cpp", "bread_okey"},
	 {"tests/rd.key", "menu/read_keys.cpp", "bread_okey"}},
	{"^foo", "^foo", {"foobar/x.c", "xfoo.c", "foo.c"}, {"foo.c", "foobar/x.c"}},
	{"the best term of a group", "zz | ab", {"xab", "ab"}, {"ab", "xab"}},
	{"exclusions score alike", "!x", {"bb", "a", "x"}, {"a", "bb"}},
	{"no query: input order", "", {"b", "c", "a"}, {"b", "c", "a"}},
	{"no query: input order, not the shorter first", "",
	 {"foo bar", "xfoo", "f.o.o"}, {"foo bar", "xfoo", "f.o.o"}},
	{"a blank query: input order", " ", {"bbb", "a", "cc"},
	 {"bbb", "a", "cc"}},
	{"--tac, no query: reversed, not the shorter first", "",
	 {"a", "bbb", "cc"}, {"cc", "bbb", "a"}, {"--tac"}},
	{"--no-sort: input order", "ab", {"xaby", "abxy"}, {"xaby", "abxy"},
	 {"--no-sort"}},
	{"--tac: reversed", "", {"a", "b", "c"}, {"c", "b", "a"}, {"--tac"}},
	{"--tac: ties reversed", "a", {"xa", "ya"}, {"ya", "xa"}, {"--tac"}},
	{"--tac --no-sort", "a", {"ab", "xa", "b"}, {"xa", "ab"},
	 {"--tac", "--no-sort"}},
};

}  // namespace
