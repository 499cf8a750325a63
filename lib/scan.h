#ifndef LIB_SCAN_H
#define LIB_SCAN_H

/*
 * Block-wise string scanning, internal to the library.
 *
 * A string is examined one aligned block ("chunk") at a time: 16 bytes with
 * SSE2, which every x86-64 has, and a machine word elsewhere; over long
 * runs, eight chunks (a group) at a time, the group aligned to its own
 * size. An aligned chunk or group never straddles a page, so once one byte
 * of it may be read the whole of it can be loaded without a fault. Such
 * loads also read bytes before the start of the string and after its NUL
 * (or after the last byte a bound allows), up to the end of the chunk or
 * group; those bytes never decide a result. The comparison of two strings
 * is the one place where loads are not aligned (see scan_compare).
 *
 * AddressSanitizer would report those bytes, so every routine that loads
 * whole aligned chunks is marked SCAN_NO_ASAN. It stays the same code in
 * every build; a routine that only copies inside a known length
 * (my_strdup, my_revstr) stays checked.
 *
 * Defining MY_SCAN_PORTABLE forces the word-at-a-time path, so that it can
 * be built and tested on x86-64 as well.
 */

#include <stddef.h>
#include <stdint.h>

#if defined(__SSE2__) && !defined(MY_SCAN_PORTABLE)
#define SCAN_SSE2 1
#include <emmintrin.h>
#endif

#define SCAN_NO_ASAN __attribute__((no_sanitize_address))
#define SCAN_INLINE inline __attribute__((always_inline))

namespace {

/* The smallest page of any system this runs on; larger pages are multiples
 * of it, so a load inside one such span never touches a second page. */
enum : uintptr_t { SCAN_PAGE = 4096 };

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

SCAN_INLINE flags fl_zero(chunk v)
{
	return (flags)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
}

SCAN_INLINE flags fl_eq(chunk v, chunk c)
{
	return (flags)_mm_movemask_epi8(_mm_cmpeq_epi8(v, c));
}

/* Bytes that are NUL in a or differ between a and b. */
SCAN_INLINE flags fl_stop2(chunk a, chunk b)
{
	return fl_zero(_mm_min_epu8(_mm_cmpeq_epi8(a, b), a));
}

SCAN_INLINE flags fl_sep(chunk v)
{
	__m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
				 _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));

	return (flags)_mm_movemask_epi8(_mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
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

/* Tests over eight chunks at once (a group): a zero byte among them, a
 * byte that is zero or equal to cc, a byte equal to cc.
 *
 * Each byte is compared on its own and the results are merged with OR,
 * never with a byte-wise minimum across chunks: a memory checker that
 * tracks which bytes are initialised (memcheck) then still knows the
 * answer from the byte that decides it, even when the group's bytes after
 * the NUL were never written. */
struct group {
	chunk v[8];
};

SCAN_INLINE chunk or8(chunk a, chunk b, chunk c, chunk d, chunk e, chunk f, chunk g, chunk h)
{
	return _mm_or_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)),
			    _mm_or_si128(_mm_or_si128(e, f), _mm_or_si128(g, h)));
}

SCAN_INLINE chunk is_zero(chunk v)
{
	return _mm_cmpeq_epi8(v, _mm_setzero_si128());
}

SCAN_INLINE bool grp_zero(const group &g)
{
	const chunk *v = g.v;

	return _mm_movemask_epi8(or8(is_zero(v[0]), is_zero(v[1]), is_zero(v[2]), is_zero(v[3]),
				     is_zero(v[4]), is_zero(v[5]), is_zero(v[6]),
				     is_zero(v[7]))) != 0;
}

/* A byte that is zero or cc becomes zero in min(v, v ^ cc); the minimum is
 * taken within one chunk, byte by byte. */
SCAN_INLINE chunk zero_or(chunk v, chunk cc)
{
	return is_zero(_mm_min_epu8(v, _mm_xor_si128(v, cc)));
}

SCAN_INLINE bool grp_zero_or(const group &g, chunk cc)
{
	const chunk *v = g.v;

	return _mm_movemask_epi8(or8(zero_or(v[0], cc), zero_or(v[1], cc), zero_or(v[2], cc),
				     zero_or(v[3], cc), zero_or(v[4], cc), zero_or(v[5], cc),
				     zero_or(v[6], cc), zero_or(v[7], cc))) != 0;
}

SCAN_INLINE bool grp_eq(const group &g, chunk cc)
{
	const chunk *v = g.v;
	chunk m0 = _mm_or_si128(_mm_cmpeq_epi8(v[0], cc), _mm_cmpeq_epi8(v[1], cc));
	chunk m1 = _mm_or_si128(_mm_cmpeq_epi8(v[2], cc), _mm_cmpeq_epi8(v[3], cc));
	chunk m2 = _mm_or_si128(_mm_cmpeq_epi8(v[4], cc), _mm_cmpeq_epi8(v[5], cc));
	chunk m3 = _mm_or_si128(_mm_cmpeq_epi8(v[6], cc), _mm_cmpeq_epi8(v[7], cc));

	return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) != 0;
}

/* Four chunks of a against four of b: a zero byte in a, or a difference. */
SCAN_INLINE chunk stop2(chunk a, chunk b)
{
	return is_zero(_mm_min_epu8(_mm_cmpeq_epi8(a, b), a));
}

SCAN_INLINE bool cmp_stop4(chunk a0, chunk a1, chunk a2, chunk a3,
			   chunk b0, chunk b1, chunk b2, chunk b3)
{
	chunk m = _mm_or_si128(_mm_or_si128(stop2(a0, b0), stop2(a1, b1)),
			       _mm_or_si128(stop2(a2, b2), stop2(a3, b3)));

	return _mm_movemask_epi8(m) != 0;
}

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

struct group {
	chunk v[8];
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

enum : size_t { GROUP = 8 * CHUNK };

SCAN_INLINE group grp_load(const char *p)
{
	group g = {{ch_load(p), ch_load(p + CHUNK), ch_load(p + 2 * CHUNK), ch_load(p + 3 * CHUNK),
		    ch_load(p + 4 * CHUNK), ch_load(p + 5 * CHUNK), ch_load(p + 6 * CHUNK),
		    ch_load(p + 7 * CHUNK)}};

	return g;
}

SCAN_INLINE group grp_loadu(const char *p)
{
	group g = {{ch_loadu(p), ch_loadu(p + CHUNK), ch_loadu(p + 2 * CHUNK), ch_loadu(p + 3 * CHUNK),
		    ch_loadu(p + 4 * CHUNK), ch_loadu(p + 5 * CHUNK), ch_loadu(p + 6 * CHUNK),
		    ch_loadu(p + 7 * CHUNK)}};

	return g;
}

SCAN_INLINE void grp_storeu(char *p, const group &g)
{
	ch_storeu(p, g.v[0]);
	ch_storeu(p + CHUNK, g.v[1]);
	ch_storeu(p + 2 * CHUNK, g.v[2]);
	ch_storeu(p + 3 * CHUNK, g.v[3]);
	ch_storeu(p + 4 * CHUNK, g.v[4]);
	ch_storeu(p + 5 * CHUNK, g.v[5]);
	ch_storeu(p + 6 * CHUNK, g.v[6]);
	ch_storeu(p + 7 * CHUNK, g.v[7]);
}

SCAN_INLINE const char *align_down(const char *p, size_t to)
{
	return (const char *)((uintptr_t)p & ~(uintptr_t)(to - 1));
}

SCAN_INLINE bool aligned_to(const char *p, size_t to)
{
	return ((uintptr_t)p & (to - 1)) == 0;
}

/* Room left in p's page, counting p itself. */
SCAN_INLINE size_t page_room(const char *p)
{
	return SCAN_PAGE - ((uintptr_t)p & (SCAN_PAGE - 1));
}

/* The first byte of s that is NUL or equal to c. */
SCAN_NO_ASAN SCAN_INLINE const char *scan_stop(const char *s, char c)
{
	chunk cc = ch_splat(c);
	const char *p = align_down(s, CHUNK);
	chunk v = ch_load(p);
	flags f = fl_from(fl_zero(v) | fl_eq(v, cc), (size_t)(s - p));

	for (;;) {
		if (f)
			return p + fl_first(f);
		p += CHUNK;
		if (aligned_to(p, GROUP))
			break;
		v = ch_load(p);
		f = fl_zero(v) | fl_eq(v, cc);
	}
	while (!grp_zero_or(grp_load(p), cc))
		p += GROUP;
	for (;; p += CHUNK) {
		v = ch_load(p);
		f = fl_zero(v) | fl_eq(v, cc);
		if (f)
			return p + fl_first(f);
	}
}

/* The last byte of s equal to c, or NULL; the NUL is never found. */
SCAN_NO_ASAN SCAN_INLINE const char *scan_last(const char *s, char c)
{
	chunk cc = ch_splat(c);
	const char *p = align_down(s, CHUNK);
	const char *hit_at = NULL;
	flags hit = 0;
	chunk v = ch_load(p);
	size_t skip = (size_t)(s - p);
	flags z = fl_from(fl_zero(v), skip);
	flags m = fl_from(fl_eq(v, cc), skip);

	while (!z) {
		if (m) {
			hit_at = p;
			hit = m;
		}
		p += CHUNK;
		v = ch_load(p);
		z = fl_zero(v);
		m = fl_eq(v, cc);
		if (z || !aligned_to(p, GROUP))
			continue;
		for (;; p += GROUP) {
			group g = grp_load(p);

			if (grp_zero(g))
				break;
			if (!grp_eq(g, cc))
				continue;
			for (size_t k = 8; k-- > 0;) {
				hit = fl_eq(ch_load(p + k * CHUNK), cc);
				if (hit) {
					hit_at = p + k * CHUNK;
					break;
				}
			}
		}
		v = ch_load(p);
		z = fl_zero(v);
		m = fl_eq(v, cc);
	}
	m = fl_below(m, fl_first(z));
	if (m)
		return p + fl_last(m);
	return hit ? hit_at + fl_last(hit) : NULL;
}

/* min(n, length of s); no chunk is loaded whose bytes all lie past s + n,
 * so s need not be terminated within its first n bytes. */
SCAN_NO_ASAN SCAN_INLINE size_t scan_len_max(const char *s, size_t n)
{
	const char *p = align_down(s, CHUNK);
	size_t skip = (size_t)(s - p);
	size_t room = n + skip;	/* bytes from p that may decide */
	flags z;

	if (!n)
		return 0;
	z = fl_from(fl_zero(ch_load(p)), skip);
	while (!z) {
		if (room <= CHUNK)
			return n;
		p += CHUNK;
		room -= CHUNK;
		if (aligned_to(p, GROUP)) {
			for (; room > GROUP; p += GROUP, room -= GROUP)
				if (grp_zero(grp_load(p)))
					break;
		}
		z = fl_zero(ch_load(p));
	}
	if (fl_first(z) >= room)
		return n;
	return (size_t)(p - s) + fl_first(z);
}

/* Copies the n bytes at src to dst; reads and writes nothing else. It
 * carries the mark of the routines that use it because GCC's sanitizer
 * pass fails on a checked helper inlined into an unchecked routine;
 * inlined into a checked routine (my_strdup) it is checked with it. */
SCAN_NO_ASAN SCAN_INLINE void copy_bytes(char *dst, const char *src, size_t n)
{
	typedef uint64_t __attribute__((may_alias, aligned(1))) u64;
	typedef uint32_t __attribute__((may_alias, aligned(1))) u32;
	typedef uint16_t __attribute__((may_alias, aligned(1))) u16;
	size_t i = 0;

	if (n >= CHUNK) {
		for (; n - i >= GROUP; i += GROUP)
			grp_storeu(dst + i, grp_loadu(src + i));
		for (; n - i >= CHUNK; i += CHUNK)
			ch_storeu(dst + i, ch_loadu(src + i));
		/* The last chunk ends at n and may cover bytes already copied. */
		if (i < n)
			ch_storeu(dst + n - CHUNK, ch_loadu(src + n - CHUNK));
		return;
	}
	/* Below a chunk: two overlapping pieces of the largest size that fits. */
	if (n >= 8) {
		u64 x = *(const u64 *)src, y = *(const u64 *)(src + n - 8);

		*(u64 *)dst = x;
		*(u64 *)(dst + n - 8) = y;
	} else if (n >= 4) {
		u32 x = *(const u32 *)src, y = *(const u32 *)(src + n - 4);

		*(u32 *)dst = x;
		*(u32 *)(dst + n - 4) = y;
	} else if (n >= 2) {
		u16 x = *(const u16 *)src, y = *(const u16 *)(src + n - 2);

		*(u16 *)dst = x;
		*(u16 *)(dst + n - 2) = y;
	} else if (n) {
		*dst = *src;
	}
}

/* Copies the bytes of src before its NUL, at most n of them, to dst in one
 * pass and returns their count. Writes nothing else, no NUL either; like
 * scan_len_max it loads no chunk that lies wholly past src + n. */
SCAN_NO_ASAN SCAN_INLINE size_t copy_max(char *dst, const char *src, size_t n)
{
	const char *p = align_down(src, CHUNK);
	size_t skip = (size_t)(src - p);
	size_t room;	/* bytes from p that the bound lets in */
	size_t end;	/* bytes of the last chunk to take */
	size_t len;
	chunk v;
	flags z;

	if (!n)
		return 0;
	if (n > PTRDIFF_MAX)
		n = PTRDIFF_MAX;
	room = n + skip;
	z = fl_from(fl_zero(ch_load(p)), skip);
	if (z || room <= CHUNK) {
		end = z ? fl_first(z) : CHUNK;
		len = (end < room ? end : room) - skip;
		copy_bytes(dst, src, len);
		return len;
	}
	v = ch_load(p + CHUNK);
	z = fl_zero(v);
	if (z || room <= 2 * CHUNK) {
		end = CHUNK + (z ? fl_first(z) : CHUNK);
		len = (end < room ? end : room) - skip;
		copy_bytes(dst, src, len);
		return len;
	}
	/* More than a chunk to copy: its first chunk may be loaded whole. */
	ch_storeu(dst, ch_loadu(src));
	p += CHUNK;
	room -= CHUNK;
	for (;;) {
		ch_storeu(dst + (p - src), v);
		p += CHUNK;
		room -= CHUNK;
		if (aligned_to(p, GROUP)) {
			for (; room >= GROUP; p += GROUP, room -= GROUP) {
				group g = grp_load(p);

				if (grp_zero(g))
					break;
				grp_storeu(dst + (p - src), g);
			}
		}
		if (!room)
			return (size_t)(p - src);
		v = ch_load(p);
		z = fl_zero(v);
		if (z || room <= CHUNK)
			break;
	}
	end = z ? fl_first(z) : CHUNK;
	len = (size_t)(p - src) + (end < room ? end : room);
	/* The chunk that ends with the last byte, over bytes already copied. */
	ch_storeu(dst + len - CHUNK, ch_loadu(src + len - CHUNK));
	return len;
}

/* The sign of the first difference in the first n bytes of a and b, as
 * the library compares: signed bytes, a NUL deciding by length. Loads are
 * unaligned here, since a and b rarely share an alignment, but a load is
 * only made from a byte that may be read and never runs into the next
 * page; the few bytes before a page's end are taken one at a time. */
SCAN_NO_ASAN SCAN_INLINE int scan_compare(const char *a, const char *b, size_t n)
{
	size_t i = 0;

	for (;;) {
		size_t left = n - i;
		size_t room, stop;

		if (!left)
			return 0;
		room = page_room(a + i) < page_room(b + i) ? page_room(a + i) : page_room(b + i);
		if (room < CHUNK) {
			for (stop = i + (room < left ? room : left); i < stop; i++)
				if (!a[i] || a[i] != b[i])
					goto decide;
			continue;
		}
		if (left < CHUNK) {
			flags f = fl_below(fl_stop2(ch_loadu(a + i), ch_loadu(b + i)), left);

			if (!f)
				return 0;
			i += fl_first(f);
			goto decide;
		}
		stop = i + (room < left ? room : left);
		for (; stop - i >= 4 * CHUNK; i += 4 * CHUNK) {
			chunk a0 = ch_loadu(a + i), a1 = ch_loadu(a + i + CHUNK);
			chunk a2 = ch_loadu(a + i + 2 * CHUNK), a3 = ch_loadu(a + i + 3 * CHUNK);
			chunk b0 = ch_loadu(b + i), b1 = ch_loadu(b + i + CHUNK);
			chunk b2 = ch_loadu(b + i + 2 * CHUNK), b3 = ch_loadu(b + i + 3 * CHUNK);

			if (cmp_stop4(a0, a1, a2, a3, b0, b1, b2, b3))
				break;
		}
		for (; stop - i >= CHUNK; i += CHUNK) {
			flags f = fl_stop2(ch_loadu(a + i), ch_loadu(b + i));

			if (f) {
				i += fl_first(f);
				goto decide;
			}
		}
	}
decide:
	{
		signed char ca = (signed char)a[i];
		signed char cb = (signed char)b[i];

		if (!ca || !cb)
			return (ca == cb) ? 0 : (ca ? 1 : -1);
		return ca < cb ? -1 : 1;
	}
}

/* The first byte of s that is not a separator (tab, space, newline); the
 * NUL is not one. */
SCAN_NO_ASAN SCAN_INLINE const char *skip_seps(const char *s)
{
	const char *p = align_down(s, CHUNK);
	flags f = fl_from(fl_not(fl_sep(ch_load(p))), (size_t)(s - p));

	while (!f) {
		p += CHUNK;
		f = fl_not(fl_sep(ch_load(p)));
	}
	return p + fl_first(f);
}

/* The first byte of s that is a separator or the NUL. */
SCAN_NO_ASAN SCAN_INLINE const char *word_end(const char *s)
{
	const char *p = align_down(s, CHUNK);
	chunk v = ch_load(p);
	flags f = fl_from(fl_sep(v) | fl_zero(v), (size_t)(s - p));

	while (!f) {
		p += CHUNK;
		v = ch_load(p);
		f = fl_sep(v) | fl_zero(v);
	}
	return p + fl_first(f);
}

/* The number of words of s: a word starts at each byte that is neither a
 * separator nor the NUL and follows a separator or the start. */
SCAN_NO_ASAN SCAN_INLINE size_t count_words(const char *s)
{
	const char *p = align_down(s, CHUNK);
	size_t skip = (size_t)(s - p);
	chunk v = ch_load(p);
	flags z = fl_from(fl_zero(v), skip);
	/* The bytes before s count as separators. */
	flags sep = fl_sep(v) | fl_not(fl_from(fl_not(0), skip));
	flags in = 1;
	size_t words = 0;

	for (;;) {
		flags starts = fl_not(sep) & fl_prev(sep, in);

		if (z)
			return words + fl_count(fl_below(starts, fl_first(z)));
		words += fl_count(starts);
		in = fl_lastbit(sep);
		p += CHUNK;
		v = ch_load(p);
		z = fl_zero(v);
		sep = fl_sep(v);
	}
}

}

#endif
