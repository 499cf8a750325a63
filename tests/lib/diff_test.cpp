/*
 * The string routines against plain byte-at-a-time models of themselves.
 *
 * The routines read whole aligned blocks, so what can go wrong is where a
 * block starts and ends: every start alignment of every argument, the NUL
 * (and the first difference, the searched byte, the bound) at every
 * position, bytes around the string that look like a NUL or like the byte
 * searched for, and strings that end on the last byte of a page whose next
 * page is not mapped, or start on the first byte of a page whose previous
 * page is not.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "my.h"

namespace {

/* ---- models ---- */

int m_strncmp(const char *a, const char *b, long n)
{
	for (long i = 0; i < n; i++) {
		signed char ca = (signed char)a[i], cb = (signed char)b[i];

		if (!ca || !cb)
			return ca == cb ? 0 : (ca ? 1 : -1);
		if (ca != cb)
			return ca < cb ? -1 : 1;
	}
	return 0;
}

int m_strindex(const char *s, char c)
{
	for (int i = 0; s[i]; i++)
		if (s[i] == c)
			return i;
	return -1;
}

int m_strrindex(const char *s, char c)
{
	int last = -1;

	for (int i = 0; s[i]; i++)
		if (s[i] == c)
			last = i;
	return last;
}

/* The first min(n, len) bytes of s, stopping at a NUL, never reading on. */
std::string m_prefix(const char *s, long n)
{
	std::string r;

	for (long i = 0; i < n && s[i]; i++)
		r += s[i];
	return r;
}

bool m_sep(char c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

std::vector<std::string> m_words(const char *s)
{
	std::vector<std::string> words;
	std::string cur;

	for (; *s; s++) {
		if (!m_sep(*s)) {
			cur += *s;
		} else if (!cur.empty()) {
			words.push_back(cur);
			cur.clear();
		}
	}
	if (!cur.empty())
		words.push_back(cur);
	return words;
}

/* ---- inputs ---- */

/* Lengths 0 to 80 cover every position in and around five 16-byte blocks;
 * the long ones cross the 64-byte steps and a page. */
std::vector<size_t> lengths()
{
	std::vector<size_t> v;

	for (size_t n = 0; n <= 80; n++)
		v.push_back(n);
	for (size_t n : {127, 128, 129, 255, 256, 1000, 4095, 4096, 4097, 9000})
		v.push_back(n);
	return v;
}

/* Non-NUL bytes of every kind (0x01, 0x7f, 0x80, 0xff, letters), varied so
 * that no two neighbouring blocks look alike; `avoid` never appears. */
std::string text(size_t len, unsigned seed, char avoid = '\0')
{
	std::string s(len, 'x');

	for (size_t i = 0; i < len; i++) {
		char c = (char)(1 + (i * 73 + seed * 31) % 255);

		s[i] = (c == avoid) ? (char)(c == 'q' ? 'r' : 'q') : c;
	}
	return s;
}

/* Bytes placed around a string: NUL, which a scan must not take for the
 * terminator before the start, and bytes a search could match. */
const unsigned char FILLERS[] = {0x00, 'a', 0x80, 0xff};

/* A 64-byte-aligned buffer filled with one byte, holding strings at chosen
 * offsets. */
struct arena {
	explicit arena(size_t size, unsigned char fill)
		: mem((char *)aligned_alloc(64, (size + 63) / 64 * 64 + 128)), size(size + 128)
	{
		memset(mem, fill, this->size);
	}
	~arena()
	{
		free(mem);
	}
	arena(const arena &) = delete;
	arena &operator=(const arena &) = delete;

	char *put(size_t off, const std::string &bytes)
	{
		memcpy(mem + off, bytes.data(), bytes.size());
		return mem + off;
	}
	char *mem;
	size_t size;
};

std::string z(const std::string &s)
{
	return s + '\0';
}

/* ---- single-string routines ---- */

TEST(Differential, StrlenAtEveryAlignmentAndLength)
{
	for (unsigned char fill : FILLERS)
		for (size_t off = 0; off < 64; off++)
			for (size_t len : lengths()) {
				arena ar(off + len + 64, fill);
				const char *s = ar.put(off, z(text(len, (unsigned)off)));

				ASSERT_EQ(my_strlen(s), (int)len)
					<< "fill " << (int)fill << " offset " << off;
			}
}

TEST(Differential, StrlenAtThePageEdges)
{
	guarded g;

	for (size_t len : lengths()) {
		std::string s = z(text(len, 3));

		if (s.size() > g.size())
			continue;
		ASSERT_EQ(my_strlen(g.at_end(s)), (int)len);
		ASSERT_EQ(my_strlen(g.at_start(s)), (int)len);
	}
}

/* All four searches at once: the index and pointer forms, first and last,
 * with the byte absent, once at each position, and at each position and
 * again every seventh byte after it. */
void check_searches(const char *s, char c)
{
	int first = m_strindex(s, c);
	int last = m_strrindex(s, c);

	ASSERT_EQ(my_strindex(s, c), first) << "byte " << (int)c << " in " << testing::PrintToString(s);
	ASSERT_EQ(my_strrindex(s, c), last) << "byte " << (int)c << " in " << testing::PrintToString(s);
	ASSERT_EQ(my_strfind(s, c), first < 0 ? nullptr : s + first) << "byte " << (int)c;
	ASSERT_EQ(my_strrfind(s, c), last < 0 ? nullptr : s + last) << "byte " << (int)c;
}

std::vector<std::string> search_texts(size_t len, char c)
{
	std::vector<std::string> v;
	std::string base = text(len, 5, c);

	v.push_back(base);
	if (c)
		for (size_t pos = 0; pos < len; pos++) {
			std::string once = base, many = base;

			once[pos] = c;
			for (size_t k = pos; k < len; k += 7)
				many[k] = c;
			v.push_back(once);
			v.push_back(many);
		}
	return v;
}

TEST(Differential, SearchesAtEveryAlignmentAndPosition)
{
	const char bytes[] = {'a', '\x80', '\xff', '\x01', '\0'};

	for (char c : bytes)
		for (size_t len : lengths()) {
			if (len > 300)
				continue;
			for (const std::string &t : search_texts(len, c))
				for (size_t off = 0; off < 16; off++) {
					arena ar(off + len + 64, (unsigned char)c);
					const char *s = ar.put(off, z(t));

					check_searches(s, c);
					if (HasFatalFailure())
						FAIL() << "offset " << off;
				}
		}
}

TEST(Differential, SearchesOfLongStrings)
{
	for (size_t len : {1000u, 4097u, 9000u})
		for (size_t pos : {(size_t)0, (size_t)63, (size_t)64, len / 2, len - 1})
			for (size_t off = 0; off < 16; off++) {
				std::string t = text(len, 1, 'a');
				arena ar(off + len + 64, 'a');

				t[pos] = 'a';
				check_searches(ar.put(off, z(t)), 'a');
				check_searches(ar.mem + off, 'b');
			}
}

TEST(Differential, SearchesAtThePageEdges)
{
	guarded g;
	const char bytes[] = {'a', '\xff', '\0'};

	for (char c : bytes)
		for (size_t len : lengths()) {
			if (len > 300)
				continue;
			for (const std::string &t : search_texts(len, c)) {
				check_searches(g.at_end(z(t)), c);
				check_searches(g.at_start(z(t)), c);
			}
		}
}

TEST(Differential, RevstrAtEveryAlignmentAndLength)
{
	guarded g;

	for (size_t len : lengths()) {
		std::string t = text(len, 7);
		std::string want(t.rbegin(), t.rend());

		for (size_t off = 0; off < 16; off++) {
			arena ar(off + len + 64, 0x5a);
			char *s = ar.put(off, z(t));

			ASSERT_EQ(my_revstr(s), (int)len) << "offset " << off;
			ASSERT_EQ(std::string(s, len + 1), z(want)) << "offset " << off;
			ASSERT_EQ((unsigned char)ar.mem[off + len + 1], 0x5a);
			if (off) {
				ASSERT_EQ((unsigned char)ar.mem[off - 1], 0x5a);
			}
		}
		if (len + 1 > g.size())
			continue;
		char *s = g.at_end(z(t));
		ASSERT_EQ(my_revstr(s), (int)len);
		ASSERT_EQ(std::string(s, len), want);
	}
}

/* ---- copies ---- */

const unsigned char SENT = 0x5a;

/* dst must hold exactly `want`, and the sentinel before and after it. */
void check_dst(const arena &ar, size_t off, const std::string &want)
{
	for (size_t i = 0; i < ar.size; i++) {
		unsigned char expect = (i >= off && i < off + want.size())
			? (unsigned char)want[i - off] : SENT;

		ASSERT_EQ((unsigned char)ar.mem[i], expect) << "byte " << i << " of the buffer";
	}
}

TEST(Differential, StrcpyAtEveryPairOfAlignments)
{
	for (size_t len : lengths()) {
		std::string t = text(len, 9);

		if (len > 300)
			continue;
		for (size_t so = 0; so < 16; so++)
			for (size_t doff = 0; doff < 16; doff++) {
				arena src(so + len + 64, 0xff);
				arena dst(doff + len + 64, SENT);
				const char *s = src.put(so, z(t));

				SCOPED_TRACE(::testing::Message() << "length " << len << " source "
					     << so << " destination " << doff);
				ASSERT_EQ(my_strcpy(dst.mem + doff, s), dst.mem + doff);
				check_dst(dst, doff, z(t));
			}
	}
}

TEST(Differential, StrcpyAndStrdupOfLongStringsAndAtThePageEdges)
{
	guarded gs, gd;

	for (size_t len : lengths()) {
		std::string t = z(text(len, 11));

		if (t.size() > gs.size())
			continue;
		for (char *s : {gs.at_end(t), gs.at_start(t)}) {
			/* The destination ends where its page does: a write past
			 * the NUL faults. */
			char *d = gd.at_end(std::string(t.size(), 'd'));
			char *dup;

			ASSERT_EQ(my_strcpy(d, s), d);
			ASSERT_EQ(std::string(d, t.size()), t);
			dup = my_strdup(s);
			ASSERT_NE(dup, nullptr);
			ASSERT_EQ(std::string(dup, t.size()), t);
			free(dup);
		}
	}
	for (size_t off = 0; off < 64; off++) {
		std::string t = text(5000, (unsigned)off);
		arena src(off + 5064, 0);
		char *dup = my_strdup(src.put(off, z(t)));

		ASSERT_NE(dup, nullptr);
		ASSERT_EQ(std::string(dup, 5001), z(t));
		free(dup);
	}
}

/* Past a few chunks the scans go a group of chunks at a time (128 bytes,
 * aligned to that), after single chunks up to the first group and again
 * inside the group that holds the stop: the NUL, and the searched byte,
 * at every position of the first groups, from starts spread over a group's
 * alignment. */
TEST(Differential, StopAtEveryPositionOfTheFirstGroups)
{
	for (size_t off : {0u, 1u, 15u, 16u, 31u, 32u, 63u, 64u, 95u, 127u})
		for (size_t len = 0; len <= 700; len++) {
			std::string t = text(len, 17, 'a');
			std::string hit = t;
			arena src(off + len + 64, 'a');
			arena dst(off + len + 64, SENT);
			const char *s = src.put(off, z(t));
			char *dup;

			SCOPED_TRACE(::testing::Message() << "length " << len << " offset " << off);
			ASSERT_EQ(my_strlen(s), (int)len);
			ASSERT_EQ(my_strcpy(dst.mem + off, s), dst.mem + off);
			check_dst(dst, off, z(t));
			ASSERT_EQ(my_strncpy(dst.mem + off, s, (int)len + 1), dst.mem + off);
			check_dst(dst, off, z(t));
			dup = my_strdup(s);
			ASSERT_NE(dup, nullptr);
			ASSERT_EQ(std::string(dup, len + 1), z(t));
			free(dup);
			check_searches(s, 'a');
			if (len) {
				hit[len - 1] = 'a';
				check_searches(src.put(off, z(hit)), 'a');
			}
		}
}

/* Bounds below, at and above the length, and the extremes. */
std::vector<long> bounds(size_t len)
{
	std::vector<long> v = {INT_MIN, -1, 0, 1, INT_MAX};

	for (long d = -17; d <= 17; d++)
		if ((long)len + d >= 0)
			v.push_back((long)len + d);
	return v;
}

TEST(Differential, StrncpyAtEveryPairOfAlignmentsAndBound)
{
	for (size_t len = 0; len <= 80; len++) {
		std::string t = text(len, 13);

		for (long n : bounds(len))
			for (size_t so = 0; so < 16; so++)
				for (size_t doff = 0; doff < 16; doff += 5) {
					arena src(so + len + 64, 0);
					arena dst(doff + len + 64, SENT);
					const char *s = src.put(so, z(t));

					ASSERT_EQ(my_strncpy(dst.mem + doff, s, (int)n), dst.mem + doff);
					check_dst(dst, doff, z(m_prefix(s, n)));
					if (HasFatalFailure())
						FAIL() << "length " << len << " n " << n << " source "
						       << so << " destination " << doff;
				}
	}
}

/* A source without a NUL, exactly n bytes before an unmapped page. */
TEST(Differential, StrncpyReadsNoFurtherThanTheBound)
{
	guarded g;

	for (size_t len : lengths()) {
		std::string t = text(len, 15);
		std::vector<char> d(len + 1, 'd');

		if (len + 1 > g.size())
			continue;
		ASSERT_EQ(my_strncpy(d.data(), g.at_end(t), (int)len), d.data());
		ASSERT_EQ(std::string(d.data(), len + 1), z(t));
		ASSERT_EQ(my_strncpy(d.data(), g.at_start(z(t)), INT_MAX), d.data());
		ASSERT_EQ(std::string(d.data(), len + 1), z(t));
	}
}

/* ---- comparison ---- */

void check_compare(const char *a, const char *b, long n)
{
	ASSERT_EQ(my_strncmp(a, b, (int)n), m_strncmp(a, b, n < 0 ? 0 : n))
		<< testing::PrintToString(a) << " against " << testing::PrintToString(b)
		<< " n " << n;
}

/* a and b agree up to `diff`, where b has a lower byte, a higher one, a NUL,
 * or (diff == len) nothing: they are equal. */
TEST(Differential, StrncmpAtEveryPairOfAlignmentsAndDifference)
{
	const char other[] = {'\x01', '\x80', '\0'};

	for (size_t len = 0; len <= 80; len++) {
		std::string t = text(len, 17);

		for (size_t ao = 0; ao < 16; ao++)
			for (size_t bo = 0; bo < 16; bo++) {
				arena aa(ao + len + 64, 0);
				arena ab(bo + len + 64, 0xff);
				const char *a = aa.put(ao, z(t));
				char *b = ab.put(bo, z(t));

				for (size_t diff = 0; diff <= len; diff++)
					for (char o : other) {
						if (diff == len ? o != '\0' : t[diff] == o)
							continue;
						if (diff < len)
							b[diff] = o;
						for (long n : {(long)diff, (long)diff + 1, (long)INT_MAX}) {
							check_compare(a, b, n);
							check_compare(b, a, n);
						}
						ASSERT_EQ(my_strcmp(a, b), m_strncmp(a, b, LONG_MAX));
						if (HasFatalFailure())
							FAIL() << "offsets " << ao << ", " << bo;
						if (diff < len)
							b[diff] = t[diff];
					}
			}
	}
}

TEST(Differential, StrncmpOfLongStrings)
{
	for (size_t len : {255u, 256u, 1000u, 4095u, 4096u, 4097u, 9000u})
		for (size_t diff : {(size_t)0, (size_t)15, (size_t)64, len / 2, len - 1, len})
			for (size_t ao = 0; ao < 16; ao += 3)
				for (size_t bo = 0; bo < 16; bo++) {
					std::string t = text(len, 19);
					std::string u = t;
					arena aa(ao + len + 64, 0);
					arena ab(bo + len + 64, 0);

					if (diff < len)
						u[diff] = '\x80';
					const char *a = aa.put(ao, z(t));
					const char *b = ab.put(bo, z(u));

					SCOPED_TRACE(::testing::Message() << "length " << len << " difference "
						     << diff << " offsets " << ao << ", " << bo);
					for (long n : bounds(len))
						check_compare(a, b, n);
					check_compare(b, a, INT_MAX);
				}
}

/* The comparison takes its first chunk where a starts, then goes on from
 * where a's chunks are aligned, four at a time: a first difference at
 * every position of the first few such steps, from starts of a over a
 * whole 64-byte span, and b beside it at another alignment or the same. */
TEST(Differential, StrcmpPartingAtEveryPositionOfTheFirstSteps)
{
	const size_t len = 300;
	std::string t = text(len, 23);

	for (size_t ao : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 63u})
		for (size_t shift : {0u, 5u, 16u, 32u})
			for (size_t diff = 0; diff <= len; diff++)
				for (char o : {'\x01', '\x80', '\0'}) {
					size_t bo = (ao + shift) % 64;
					arena aa(ao + len + 64, 0);
					arena ab(bo + len + 64, 0);
					const char *a = aa.put(ao, z(t));
					char *b = ab.put(bo, z(t));

					if (diff < len)
						b[diff] = o;
					ASSERT_EQ(my_strcmp(a, b), m_strncmp(a, b, LONG_MAX))
						<< "offsets " << ao << ", " << bo << " difference " << diff;
					ASSERT_EQ(my_strcmp(b, a), m_strncmp(b, a, LONG_MAX))
						<< "offsets " << ao << ", " << bo << " difference " << diff;
					check_compare(a, b, (long)diff + 1);
					if (HasFatalFailure())
						FAIL() << "offsets " << ao << ", " << bo;
				}
}

/* Each string, or both, against an unmapped page: ended by its NUL, or by
 * the bound alone in a buffer that has no NUL. */
TEST(Differential, StrncmpAtThePageEdges)
{
	guarded ga, gb;

	for (size_t len : lengths()) {
		std::string t = text(len, 21);
		std::string u = t;

		if (len + 1 > ga.size())
			continue;
		if (len)
			u[len - 1] = '\x01';
		for (const std::string &other : {t, u}) {
			arena ar(len + 64, 0);
			const char *plain = ar.put(3, z(other));

			check_compare(ga.at_end(z(t)), plain, INT_MAX);
			check_compare(plain, ga.at_end(z(t)), INT_MAX);
			check_compare(ga.at_end(z(t)), gb.at_end(z(other)), INT_MAX);
			check_compare(ga.at_start(z(t)), gb.at_end(z(other)), INT_MAX);
			check_compare(ga.at_end(z(t)), gb.at_start(z(other)), INT_MAX);
			check_compare(ga.at_end(t), gb.at_end(other), (long)len);
			check_compare(ga.at_end(t), plain, (long)len);
			check_compare(plain, gb.at_end(other), (long)len);
		}
	}
}

/* One string begins a few bytes before a page's end and runs on into the
 * next page; the other lies anywhere in its own, its start near its page's
 * start or not. The bytes before each string are a NUL and a byte that
 * differs from the other's: nothing read there may decide. */
TEST(Differential, StrcmpOfAStringThatBeginsJustBeforeAPageEnd)
{
	const size_t len = 100;
	const size_t page = 4096;
	std::string t = text(len, 29);
	char *pa = (char *)aligned_alloc(page, 2 * page);
	char *pb = (char *)aligned_alloc(page, 2 * page);

	for (size_t k = 1; k <= 40; k++)
		for (size_t bo : {0u, 1u, 7u, 31u, 32u, 33u, 100u, 2000u, 4090u})
			for (size_t diff : {len, (size_t)0, k - 1, k, k + 1, (size_t)50}) {
				char *a = pa + page - k;
				char *b = pb + bo;

				memset(pa, 0, 2 * page);
				memset(pb, 1, 2 * page);
				memcpy(a, z(t).data(), len + 1);
				memcpy(b, z(t).data(), len + 1);
				if (diff < len)
					b[diff] = (char)(t[diff] == '\x01' ? '\x02' : '\x01');
				ASSERT_EQ(my_strcmp(a, b), m_strncmp(a, b, LONG_MAX))
					<< "k " << k << " offset " << bo << " difference " << diff;
				ASSERT_EQ(my_strcmp(b, a), m_strncmp(b, a, LONG_MAX))
					<< "k " << k << " offset " << bo << " difference " << diff;
				check_compare(a, b, (long)len);
				check_compare(b, a, (long)diff);
			}
	free(pa);
	free(pb);
}

/* Both strings end at a page's end; they part in one of the last 40 bytes
 * (to a lower byte, a higher one, or a NUL), where the comparison has to
 * stop short of the page and go back over bytes it has passed. */
TEST(Differential, StrncmpPartingJustBeforeThePageEdge)
{
	guarded ga, gb;

	for (size_t len : {40u, 47u, 64u, 100u, 1000u}) {
		std::string t = text(len, 33);

		for (size_t d = len - 40; d < len; d++)
			for (char to : {'\x01', '\x7e', '\0'}) {
				std::string u = t;

				u[d] = to;
				for (long n : {(long)d, (long)d + 1, (long)len, (long)INT_MAX}) {
					check_compare(ga.at_end(z(t)), gb.at_end(z(u)), n);
					check_compare(gb.at_end(z(u)), ga.at_end(z(t)), n);
				}
			}
	}
}

/* ---- joining ---- */

void check_concat(const char *a, const char *b, long n)
{
	std::string want = (a ? m_prefix(a, LONG_MAX) : "") + (b ? m_prefix(b, n) : "");
	char *r = my_strnconcat(a, b, (int)n);

	if (!a && !b) {
		ASSERT_EQ(r, nullptr);
		return;
	}
	ASSERT_NE(r, nullptr);
	ASSERT_EQ(std::string(r, want.size() + 1), z(want)) << "n " << n;
	free(r);
	if (n != INT_MAX)
		return;
	r = my_strconcat(a, b);
	ASSERT_NE(r, nullptr);
	ASSERT_EQ(std::string(r, want.size() + 1), z(want));
	free(r);
}

TEST(Differential, ConcatAtEveryPairOfAlignmentsAndBound)
{
	for (size_t la : {0u, 1u, 15u, 16u, 17u, 40u})
		for (size_t lb = 0; lb <= 80; lb++)
			for (size_t ao = 0; ao < 16; ao += 5)
				for (size_t bo = 0; bo < 16; bo++) {
					arena aa(ao + la + 64, 0);
					arena ab(bo + lb + 64, 0xff);
					const char *a = aa.put(ao, z(text(la, 23)));
					const char *b = ab.put(bo, z(text(lb, 25)));

					SCOPED_TRACE(::testing::Message() << "lengths " << la << ", " << lb
						     << " offsets " << ao << ", " << bo);
					for (long n : {-1L, 0L, (long)lb / 2, (long)lb, (long)lb + 1,
						       (long)INT_MAX})
						check_concat(a, b, n);
					check_concat(nullptr, b, INT_MAX);
					check_concat(a, nullptr, INT_MAX);
				}
}

TEST(Differential, ConcatAtThePageEdges)
{
	guarded ga, gb;

	for (size_t len : lengths()) {
		std::string t = text(len, 27);

		if (len + 1 > ga.size())
			continue;
		check_concat(ga.at_end(z(t)), gb.at_end(z(t)), INT_MAX);
		check_concat(ga.at_start(z(t)), gb.at_start(z(t)), INT_MAX);
		/* b has no NUL: only the bound stops it. */
		check_concat(ga.at_end(z(t)), gb.at_end(t), (long)len);
		check_concat(nullptr, gb.at_end(t), (long)len);
	}
}

/* ---- word vectors ---- */

/* Words of 1 to 20 bytes (some 16 or more, to span a block) between runs of
 * one to three separators, with or without separators at the ends. */
std::string sentence(size_t len, unsigned seed)
{
	std::string s;
	unsigned x = seed * 2654435761u + 1;

	while (s.size() < len) {
		x = x * 1103515245u + 12345u;
		if ((x >> 9) % 3 == 0) {
			for (unsigned k = 0; k <= (x >> 13) % 3; k++)
				s += " \t\n"[(x >> (17 + 2 * k)) % 3];
		} else {
			s += text(1 + (x >> 11) % 20, x, ' ');
		}
	}
	s.resize(len);
	return s;
}

void free_vect(char **vect)
{
	for (char **w = vect; *w; w++)
		free(*w);
	free(vect);
}

void check_split(const char *s)
{
	std::vector<std::string> want = m_words(s);
	char **v = my_str2vect(s);
	size_t i = 0;
	std::string joined;

	ASSERT_NE(v, nullptr);
	for (; v[i]; i++) {
		ASSERT_LT(i, want.size());
		ASSERT_EQ(v[i], want[i]) << "word " << i;
	}
	ASSERT_EQ(i, want.size());
	for (size_t k = 0; k < want.size(); k++)
		joined += (k ? " " : "") + want[k];
	char *j = my_vect2str(v);
	if (want.empty()) {
		ASSERT_EQ(j, nullptr);
	} else {
		ASSERT_NE(j, nullptr);
		ASSERT_EQ(std::string(j, joined.size() + 1), z(joined));
	}
	free(j);
	free_vect(v);
}

TEST(Differential, SplitAndJoinAtEveryAlignment)
{
	guarded g;

	for (size_t len : lengths())
		for (unsigned seed = 0; seed < 4; seed++) {
			std::string t = sentence(len, seed);

			for (size_t off = 0; off < 16; off++) {
				arena ar(off + len + 64, ' ');

				SCOPED_TRACE(::testing::Message() << "length " << len << " seed " << seed
					     << " offset " << off);
				check_split(ar.put(off, z(t)));
			}
			if (len + 1 > g.size())
				continue;
			check_split(g.at_end(z(t)));
			check_split(g.at_start(z(t)));
		}
}

/* Words at every alignment and at a page's end, empty words included. */
TEST(Differential, JoinOfWordsAtEveryAlignment)
{
	guarded g;

	for (size_t len = 0; len <= 80; len++)
		for (size_t off = 0; off < 16; off++) {
			std::string t = text(len, 29);
			arena ar(2 * (off + len + 64), 0xff);
			char *w1 = ar.put(off, z(t));
			char *w2 = ar.put(off + len + 1 + off, z(text(len / 3, 31)));
			char *last = g.at_end(z(text(len, 33)));
			char *vect[] = {w1, w2, last, nullptr};
			std::string want = t + " " + text(len / 3, 31) + " " + text(len, 33);
			char *j = my_vect2str(vect);

			ASSERT_NE(j, nullptr);
			ASSERT_EQ(std::string(j, want.size() + 1), z(want))
				<< "length " << len << " offset " << off;
			ASSERT_EQ(my_vect_size(vect), (int)want.size() + 1);
			free(j);
		}
}

}
