#ifndef LIB_SCAN_H
#define LIB_SCAN_H

/*
 * Block-wise string scanning, internal to the library.
 *
 * A string is examined one aligned block ("chunk") at a time: 32 bytes with
 * AVX2 where the processor has it, 16 bytes with SSE2, which every x86-64
 * has, and a machine word elsewhere; over long runs, a group of chunks at
 * a time (128 bytes, or eight words), the group aligned to its own size.
 * An aligned chunk or group never straddles a page, so once one byte of it
 * may be read the whole of it can be loaded without a fault. Such loads also read bytes before the
 * start of the string and after its NUL (or after the last byte a bound
 * allows), up to the end of the chunk or group; those bytes never decide a
 * result. The comparison of two strings is the one place where loads are
 * not aligned (see scan_compare).
 *
 * The scanning code itself (scan_core.h) is written once over the chunk
 * primitives and compiled for each width: in namespace base for SSE2 or
 * the word, and on x86-64 also in namespace wide for AVX2, whose functions
 * are built for that instruction set alone. The routines call the
 * dispatchers at the end of this file, which take the wide code when the
 * processor (and the system, which must save its registers) offers AVX2.
 * The copies within a known length take the wide code past a few chunks
 * (a call) and the base width below, inlined; the word splitting helpers,
 * called once per word, stay on the base width, inlined.
 *
 * AddressSanitizer would report the bytes read past the end, so every
 * routine that loads whole aligned chunks is marked SCAN_NO_ASAN. It stays
 * the same code in every build; a routine that only copies inside a known
 * length (my_strdup, my_revstr) stays checked.
 *
 * Under valgrind none of this runs: the loads past a string's end would be
 * invalid reads to memcheck wherever a string ends near the end of its heap
 * block, and hiding them would hide a read of a freed or unterminated
 * string too. There the routines take exact code instead (scan_exact.cpp),
 * which reads a string a byte at a time, each byte by itself, and no byte
 * after the one that decides. Which code runs is decided once per process, as
 * it starts (scan_path.cpp); each call then costs a load and a branch or
 * two, as testing the processor's feature bits did.
 *
 * Defining MY_SCAN_PORTABLE forces the word-at-a-time path, MY_SCAN_SSE2
 * the SSE2 path without AVX2, and MY_SCAN_EXACT the exact code, so that
 * each can be built and tested on an x86-64 with AVX2 as well.
 * MY_HAVE_VALGRIND_H says that valgrind's client-request header may be
 * used to find out whether the process runs under valgrind; without it the
 * block-wise code runs there too.
 */

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "my.h"

#if defined(__SSE2__) && !defined(MY_SCAN_PORTABLE)
#define SCAN_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__) && !defined(MY_SCAN_SSE2)
#define SCAN_AVX2 1
#include <immintrin.h>
#endif
#endif

#define SCAN_NO_ASAN __attribute__((no_sanitize_address))
#define SCAN_INLINE inline __attribute__((always_inline))

/* What the exact code and the choice of code share across the library's
 * objects: one copy of each, not one per routine. */
namespace chatkit_my {

/* The code the routines run, decided once per process, as it starts
 * (scan_path.cpp). Until then, as in a call from another object's
 * constructor that runs first, it is PATH_UNSET, and the exact code runs:
 * slower, but right wherever it runs. */
enum : unsigned char { PATH_UNSET, PATH_BASE, PATH_WIDE, PATH_EXACT };
extern unsigned char scan_path_taken;

/* The exact code: each byte of a string read by itself, up to the
 * byte that decides (the NUL, the byte searched for, the first difference,
 * the bound) and not one further; each one does what the block-wise
 * function of the same name does. Out of line and apart from the fast
 * code, whose layout it leaves alone; checked by AddressSanitizer. */
namespace exact {
const char *scan_stop(const char *s, char c);
int scan_length(const char *s);
int scan_index(const char *s, char c);
const char *scan_last(const char *s, char c);
int scan_rindex(const char *s, char c);
size_t scan_len_max(const char *s, size_t n);
size_t copy_max(char *dst, const char *src, size_t n);
char *copy_str(char *dst, const char *src);
int scan_compare(const char *a, const char *b, size_t n);
const char *skip_seps(const char *s);
const char *word_end(const char *s);
size_t count_words(const char *s, size_t n);
}

}

namespace {

/* The smallest page of any system this runs on; larger pages are multiples
 * of it, so a load inside one such span never touches a second page. */
enum : uintptr_t { SCAN_PAGE = 4096 };

SCAN_INLINE const char *align_down(const char *p, size_t to)
{
	return (const char *)((uintptr_t)p & ~(uintptr_t)(to - 1));
}

SCAN_INLINE bool aligned_to(const char *p, size_t to)
{
	return ((uintptr_t)p & (to - 1)) == 0;
}

/* Lengths, positions and counts are int: a string of more than INT_MAX
 * bytes has no length that the library could give, nor could a position
 * past INT_MAX be told. TOO_LONG is the first length refused. */
enum : size_t { TOO_LONG = (size_t)INT_MAX + 1 };

/* A byte found in a string, and the string's length: returned together,
 * in registers. */
struct hit {
	const char *at;
	size_t len;
};

/* Room left in p's page, counting p itself. */
SCAN_INLINE size_t page_room(const char *p)
{
	return SCAN_PAGE - ((uintptr_t)p & (SCAN_PAGE - 1));
}

namespace base {

#define SCAN_FN SCAN_INLINE
#define SCAN_CORE SCAN_INLINE

#ifdef SCAN_SSE2

typedef __m128i chunk;
/* One bit per byte of a chunk, bit i for byte i. */
typedef unsigned int flags;
enum : size_t { CHUNK = 16 };

SCAN_INLINE chunk ch_load(const char *p)
{
	return _mm_load_si128((const __m128i *)p);
}

SCAN_INLINE chunk ch_loadu(const char *p)
{
	return _mm_loadu_si128((const __m128i *)p);
}

SCAN_INLINE void ch_storeu(char *p, chunk v)
{
	_mm_storeu_si128((__m128i *)p, v);
}

SCAN_INLINE chunk ch_splat(char c)
{
	return _mm_set1_epi8(c);
}

SCAN_INLINE chunk v_zero()
{
	return _mm_setzero_si128();
}

SCAN_INLINE chunk v_or(chunk a, chunk b)
{
	return _mm_or_si128(a, b);
}

SCAN_INLINE chunk v_xor(chunk a, chunk b)
{
	return _mm_xor_si128(a, b);
}

SCAN_INLINE chunk v_eq(chunk a, chunk b)
{
	return _mm_cmpeq_epi8(a, b);
}

SCAN_INLINE chunk v_min(chunk a, chunk b)
{
	return _mm_min_epu8(a, b);
}

SCAN_INLINE flags v_mask(chunk v)
{
	return (flags)_mm_movemask_epi8(v);
}

SCAN_INLINE flags fl_not(flags f)
{
	return ~f & 0xffffu;
}

SCAN_INLINE size_t fl_first(flags f)
{
	return (size_t)__builtin_ctz(f);
}

SCAN_INLINE size_t fl_last(flags f)
{
	return (size_t)(31 - __builtin_clz(f));
}

/* Drops the bytes before byte k (k < CHUNK). */
SCAN_INLINE flags fl_from(flags f, size_t k)
{
	return f >> k << k;
}

/* Keeps only the bytes before byte k (k <= CHUNK). */
SCAN_INLINE flags fl_below(flags f, size_t k)
{
	return f & ((1u << k) - 1u);
}

/* Byte i flagged when byte i - 1 was; byte 0 takes `in`, the last byte of
 * the chunk before. */
SCAN_INLINE flags fl_prev(flags f, flags in)
{
	return ((f << 1) | in) & 0xffffu;
}

SCAN_INLINE flags fl_lastbit(flags f)
{
	return f >> 15;
}

SCAN_INLINE size_t fl_count(flags f)
{
	f = f - ((f >> 1) & 0x5555u);
	f = (f & 0x3333u) + ((f >> 2) & 0x3333u);
	f = (f + (f >> 4)) & 0x0f0fu;
	return (f + (f >> 8)) & 0x1fu;
}

#include "scan_vec.h"

/* The bytes of a chunk in reverse order: dwords, then the halves of each
 * dword, then the bytes of each half. */
SCAN_INLINE chunk ch_reverse(chunk v)
{
	v = _mm_shuffle_epi32(v, 0x1b);
	v = _mm_shufflelo_epi16(v, 0xb1);
	v = _mm_shufflehi_epi16(v, 0xb1);
	return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

#else

typedef unsigned long chunk;
/* The high bit of a byte's own position in the word flags that byte. */
typedef unsigned long flags;
typedef unsigned long __attribute__((may_alias)) chunk_alias;
typedef unsigned long __attribute__((may_alias, aligned(1))) chunk_unaligned;
enum : size_t { CHUNK = sizeof(unsigned long), CHUNK_BITS = 8 * sizeof(unsigned long) };
enum : unsigned long { ONES = ~0ul / 0xff, HIGHS = ONES << 7, LOWS = ~HIGHS };

SCAN_INLINE chunk ch_load(const char *p)
{
	return *(const chunk_alias *)p;
}

SCAN_INLINE chunk ch_loadu(const char *p)
{
	return *(const chunk_unaligned *)p;
}

SCAN_INLINE void ch_storeu(char *p, chunk v)
{
	*(chunk_unaligned *)p = v;
}

SCAN_INLINE chunk ch_splat(char c)
{
	return ONES * (unsigned char)c;
}

/* Exact, unlike the shorter "has a zero byte" test: no carry runs from one
 * byte into the next, so each flag stands for its own byte. */
SCAN_INLINE flags fl_zero(chunk v)
{
	return ~(((v & LOWS) + LOWS) | v) & HIGHS;
}

SCAN_INLINE flags fl_eq(chunk v, chunk c)
{
	return fl_zero(v ^ c);
}

SCAN_INLINE flags fl_zero_or(chunk v, chunk cc)
{
	return fl_zero(v) | fl_eq(v, cc);
}

SCAN_INLINE flags fl_stop2(chunk a, chunk b)
{
	return fl_zero(a) | (fl_zero(a ^ b) ^ HIGHS);
}

SCAN_INLINE flags fl_sep(chunk v)
{
	return fl_eq(v, ch_splat(' ')) | fl_eq(v, ch_splat('\t')) | fl_eq(v, ch_splat('\n'));
}

SCAN_INLINE flags fl_not(flags f)
{
	return f ^ HIGHS;
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

SCAN_INLINE size_t fl_first(flags f)
{
	return (size_t)__builtin_ctzl(f) / 8;
}

SCAN_INLINE size_t fl_last(flags f)
{
	return (CHUNK_BITS - 1 - (size_t)__builtin_clzl(f)) / 8;
}

SCAN_INLINE flags fl_from(flags f, size_t k)
{
	return f & (~0ul << (8 * k));
}

SCAN_INLINE flags fl_below(flags f, size_t k)
{
	return k == CHUNK ? f : f & ~(~0ul << (8 * k));
}

SCAN_INLINE flags fl_prev(flags f, flags in)
{
	return (f << 8) | (in << 7);
}

SCAN_INLINE flags fl_lastbit(flags f)
{
	return f >> (CHUNK_BITS - 1);
}

#else

SCAN_INLINE size_t fl_first(flags f)
{
	return (size_t)__builtin_clzl(f) / 8;
}

SCAN_INLINE size_t fl_last(flags f)
{
	return (CHUNK_BITS - 1 - (size_t)__builtin_ctzl(f)) / 8;
}

SCAN_INLINE flags fl_from(flags f, size_t k)
{
	return f & (~0ul >> (8 * k));
}

SCAN_INLINE flags fl_below(flags f, size_t k)
{
	return k == CHUNK ? f : f & ~(~0ul >> (8 * k));
}

SCAN_INLINE flags fl_prev(flags f, flags in)
{
	return (f >> 8) | (in << (CHUNK_BITS - 1));
}

SCAN_INLINE flags fl_lastbit(flags f)
{
	return (f >> 7) & 1;
}

#endif

SCAN_INLINE size_t fl_count(flags f)
{
	return (size_t)(((f >> 7) * ONES) >> (CHUNK_BITS - 8));
}

/* The short "has a zero byte" test: it may flag a byte above a real zero
 * byte, never a word without one, which is all the group tests need. */
SCAN_INLINE flags has_zero(chunk v)
{
	return (v - ONES) & ~v & HIGHS;
}

/* Eight words to a group. */
enum : size_t { GROUP_CHUNKS = 8 };

struct group {
	chunk v[GROUP_CHUNKS];
};

SCAN_INLINE bool grp_zero(const group &g)
{
	const chunk *v = g.v;

	return (has_zero(v[0]) | has_zero(v[1]) | has_zero(v[2]) | has_zero(v[3]) |
		has_zero(v[4]) | has_zero(v[5]) | has_zero(v[6]) | has_zero(v[7])) != 0;
}

SCAN_INLINE bool grp_eq(const group &g, chunk cc)
{
	const chunk *v = g.v;

	return (has_zero(v[0] ^ cc) | has_zero(v[1] ^ cc) | has_zero(v[2] ^ cc) |
		has_zero(v[3] ^ cc) | has_zero(v[4] ^ cc) | has_zero(v[5] ^ cc) |
		has_zero(v[6] ^ cc) | has_zero(v[7] ^ cc)) != 0;
}

SCAN_INLINE bool grp_zero_or(const group &g, chunk cc)
{
	return grp_zero(g) || grp_eq(g, cc);
}

SCAN_INLINE void held(chunk &, chunk &, chunk &, chunk &)
{
}

SCAN_INLINE bool cmp_stop4(chunk a0, chunk a1, chunk a2, chunk a3,
			   chunk b0, chunk b1, chunk b2, chunk b3)
{
	return (has_zero(a0) | has_zero(a1) | has_zero(a2) | has_zero(a3)) != 0 ||
	       ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2) | (a3 ^ b3)) != 0;
}

SCAN_INLINE chunk ch_reverse(chunk v)
{
	return sizeof(v) == 8 ? (chunk)__builtin_bswap64((uint64_t)v)
			      : (chunk)__builtin_bswap32((uint32_t)v);
}

#endif

#include "scan_core.h"

#undef SCAN_CORE
#undef SCAN_FN

}

#ifdef SCAN_AVX2

namespace wide {

/* Everything here is built for AVX2 and only ever runs where it exists;
 * the helpers are inlined into the scanning functions, which are called. */
#define SCAN_FN inline __attribute__((always_inline, target("avx2")))
#define SCAN_CORE inline __attribute__((target("avx2")))

typedef __m256i chunk;
/* One bit per byte of a chunk, bit i for byte i. */
typedef unsigned int flags;
enum : size_t { CHUNK = 32 };

SCAN_FN chunk ch_load(const char *p)
{
	return _mm256_load_si256((const __m256i *)p);
}

SCAN_FN chunk ch_loadu(const char *p)
{
	return _mm256_loadu_si256((const __m256i *)p);
}

SCAN_FN void ch_storeu(char *p, chunk v)
{
	_mm256_storeu_si256((__m256i *)p, v);
}

SCAN_FN chunk ch_splat(char c)
{
	return _mm256_set1_epi8(c);
}

SCAN_FN chunk v_zero()
{
	return _mm256_setzero_si256();
}

SCAN_FN chunk v_or(chunk a, chunk b)
{
	return _mm256_or_si256(a, b);
}

SCAN_FN chunk v_xor(chunk a, chunk b)
{
	return _mm256_xor_si256(a, b);
}

SCAN_FN chunk v_eq(chunk a, chunk b)
{
	return _mm256_cmpeq_epi8(a, b);
}

SCAN_FN chunk v_min(chunk a, chunk b)
{
	return _mm256_min_epu8(a, b);
}

SCAN_FN flags v_mask(chunk v)
{
	return (flags)_mm256_movemask_epi8(v);
}

SCAN_FN flags fl_not(flags f)
{
	return ~f;
}

SCAN_FN size_t fl_first(flags f)
{
	return (size_t)__builtin_ctz(f);
}

SCAN_FN size_t fl_last(flags f)
{
	return (size_t)(31 - __builtin_clz(f));
}

/* Drops the bytes before byte k (k < CHUNK). */
SCAN_FN flags fl_from(flags f, size_t k)
{
	return f >> k << k;
}

/* Keeps only the bytes before byte k (k <= CHUNK); a shift by the whole
 * width of flags would be undefined. */
SCAN_FN flags fl_below(flags f, size_t k)
{
	return k >= CHUNK ? f : f & ((1u << k) - 1u);
}

SCAN_FN flags fl_prev(flags f, flags in)
{
	return (f << 1) | in;
}

SCAN_FN flags fl_lastbit(flags f)
{
	return f >> 31;
}

/* Counted by hand: a popcount instruction is not implied by AVX2 in every
 * compiler, and its library fallback is no faster. */
SCAN_FN size_t fl_count(flags f)
{
	f = f - ((f >> 1) & 0x55555555u);
	f = (f & 0x33333333u) + ((f >> 2) & 0x33333333u);
	f = (f + (f >> 4)) & 0x0f0f0f0fu;
	return (f * 0x01010101u) >> 24;
}

#include "scan_vec.h"

#include "scan_core.h"

#undef SCAN_CORE
#undef SCAN_FN

}

/* The compiler's runtime fills in the processor's feature bits (AVX2
 * counted only when the system saves the wide registers); they are read
 * when the process decides its path. */
SCAN_INLINE bool wide_ok()
{
	return __builtin_cpu_supports("avx2");
}

#endif

namespace exact = chatkit_my::exact;

/* The code this process runs: the exact code under valgrind, else the
 * widest the processor offers. A load and a branch or two per call, with
 * no call to make: a routine's call to the block-wise scanning function
 * stays a jump. */
SCAN_INLINE unsigned scan_path()
{
	return __atomic_load_n(&chatkit_my::scan_path_taken, __ATOMIC_RELAXED);
}

/* The result of a call to the exact code, passed through here so that the
 * call cannot become a jump: memcheck's report of a bad read then shows
 * the routine that made it, not only the exact function it jumped to. */
template <typename T> SCAN_INLINE T kept_frame(T v)
{
	__asm__ volatile("" : "+r"(v));
	return v;
}

SCAN_INLINE bool scan_exact()
{
	unsigned p = scan_path();

	return p != chatkit_my::PATH_BASE && p != chatkit_my::PATH_WIDE;
}

#ifdef SCAN_AVX2
#define SCAN_PICK(call)                                  \
	do {                                             \
		unsigned path_ = scan_path();            \
		if (path_ == chatkit_my::PATH_WIDE)      \
			return wide::call;               \
		if (path_ == chatkit_my::PATH_BASE)      \
			return base::call;               \
		return kept_frame(exact::call);          \
	} while (0)
#else
#define SCAN_PICK(call)                                  \
	do {                                             \
		if (scan_path() == chatkit_my::PATH_BASE) \
			return base::call;               \
		return kept_frame(exact::call);          \
	} while (0)
#endif

using base::CHUNK;
using base::chunk;
using base::ch_loadu;
using base::ch_storeu;
using base::ch_reverse;

#ifdef SCAN_AVX2
namespace wide {
/* The wide copy, called: inlined, it would need the caller built for AVX2.
 * Checked by AddressSanitizer, as its callers' copies within a known
 * length are. */
inline __attribute__((target("avx2"))) void copy_n(char *dst, const char *src, size_t n)
{
	copy_bytes(dst, src, n);
}
}
#endif

/* Copies the n bytes at src to dst, where the length is known (no NUL is
 * looked for): reads and writes nothing else, so the exact code uses it as
 * well. Past a few chunks the wide copy's call pays for itself. */
SCAN_NO_ASAN SCAN_INLINE void copy_bytes(char *dst, const char *src, size_t n)
{
#ifdef SCAN_AVX2
	if (n >= 4 * CHUNK && scan_path() == chatkit_my::PATH_WIDE) {
		wide::copy_n(dst, src, n);
		return;
	}
#endif
	base::copy_bytes(dst, src, n);
}

SCAN_NO_ASAN SCAN_INLINE const char *scan_stop(const char *s, char c)
{
	SCAN_PICK(scan_stop(s, c));
}

SCAN_NO_ASAN SCAN_INLINE int scan_length(const char *s)
{
	SCAN_PICK(scan_length(s));
}

SCAN_NO_ASAN SCAN_INLINE int scan_index(const char *s, char c)
{
	SCAN_PICK(scan_index(s, c));
}

SCAN_NO_ASAN SCAN_INLINE const char *scan_last(const char *s, char c)
{
	SCAN_PICK(scan_last(s, c));
}

SCAN_NO_ASAN SCAN_INLINE int scan_rindex(const char *s, char c)
{
	SCAN_PICK(scan_rindex(s, c));
}

SCAN_NO_ASAN SCAN_INLINE size_t scan_len_max(const char *s, size_t n)
{
	SCAN_PICK(scan_len_max(s, n));
}

SCAN_NO_ASAN SCAN_INLINE size_t copy_max(char *dst, const char *src, size_t n)
{
	SCAN_PICK(copy_max(dst, src, n));
}

SCAN_NO_ASAN SCAN_INLINE char *copy_str(char *dst, const char *src)
{
	SCAN_PICK(copy_str(dst, src));
}

/* The splitting and joining helpers run once per word, so their caller
 * asks scan_exact() once and passes the answer: the base width, inlined
 * (a call per word to the wide code costs more than it gains), or the
 * exact code. */
SCAN_NO_ASAN SCAN_INLINE const char *skip_seps(bool exact_path, const char *s)
{
	return exact_path ? exact::skip_seps(s) : base::skip_seps(s);
}

SCAN_NO_ASAN SCAN_INLINE const char *word_end(bool exact_path, const char *s)
{
	return exact_path ? exact::word_end(s) : base::word_end(s);
}

SCAN_NO_ASAN SCAN_INLINE size_t count_words(bool exact_path, const char *s, size_t n)
{
	return exact_path ? exact::count_words(s, n) : base::count_words(s, n);
}

SCAN_NO_ASAN SCAN_INLINE size_t copy_word(bool exact_path, char *dst, const char *src, size_t n)
{
	return exact_path ? exact::copy_max(dst, src, n) : base::copy_max(dst, src, n);
}

/* The length of s (not NULL) as my_strlen gives it: measure for the
 * routines that AddressSanitizer checks, into which the block-wise scan
 * must not be inlined (it is called, as my_strlen); under valgrind the exact code is called from the routine
 * itself. memcheck takes two reports for one when their four innermost
 * frames agree: a bad read made through my_strlen (the exact code,
 * my_strlen, the routine, its caller) would fold the reports of two call
 * sites of that caller into one. */
SCAN_NO_ASAN SCAN_INLINE int length_of(const char *s)
{
	return scan_exact() ? kept_frame(chatkit_my::exact::scan_length(s))
			    : my_strlen(s);
}

/* The length of s, or TOO_LONG when it has more than INT_MAX bytes. */
SCAN_NO_ASAN SCAN_INLINE size_t measure(const char *s)
{
	/* The length scan looks for the NUL alone; scan_stop would test
	 * every chunk for a second byte as well. */
	int len = scan_length(s);

	return len < 0 ? (size_t)TOO_LONG : (size_t)len;
}

SCAN_NO_ASAN SCAN_INLINE int scan_compare(const char *a, const char *b, size_t n)
{
	SCAN_PICK(scan_compare(a, b, n));
}

#undef SCAN_PICK

}

#endif
