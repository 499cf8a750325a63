/*
 * The scanning code of scan.h, written over its chunk primitives and
 * included once for each chunk width, inside that width's namespace, with
 * SCAN_FN (helpers, always inlined) and SCAN_CORE (the scanning functions)
 * defined for it. No guard: each inclusion is meant.
 */

enum : size_t { GROUP = GROUP_CHUNKS * CHUNK };

/* The group helpers carry the scanning functions' mark, as copy_bytes
 * does: GCC's sanitizer pass fails on a checked helper that fills a local
 * group, inlined into an unchecked function. */
SCAN_NO_ASAN SCAN_FN group grp_load(const char *p)
{
	group g;

#pragma GCC unroll 8
	for (size_t k = 0; k < GROUP_CHUNKS; k++)
		g.v[k] = ch_load(p + k * CHUNK);
	return g;
}

SCAN_NO_ASAN SCAN_FN group grp_loadu(const char *p)
{
	group g;

#pragma GCC unroll 8
	for (size_t k = 0; k < GROUP_CHUNKS; k++)
		g.v[k] = ch_loadu(p + k * CHUNK);
	return g;
}

SCAN_NO_ASAN SCAN_FN void grp_storeu(char *p, const group &g)
{
#pragma GCC unroll 8
	for (size_t k = 0; k < GROUP_CHUNKS; k++)
		ch_storeu(p + k * CHUNK, g.v[k]);
}

/* The tests of a chunk and of a group for the byte that ends a scan: the
 * NUL alone, or the NUL and cc. */
template <bool nul_only> SCAN_FN flags fl_stop(chunk v, chunk cc)
{
	return nul_only ? fl_zero(v) : fl_zero_or(v, cc);
}

template <bool nul_only> SCAN_FN bool grp_stop(const group &g, chunk cc)
{
	return nul_only ? grp_zero(g) : grp_zero_or(g, cc);
}

/* The first byte of s that is NUL or equal to cc's byte; with nul_only,
 * the NUL, each chunk tested for it alone. */
template <bool nul_only> SCAN_NO_ASAN SCAN_FN const char *stop_scan(const char *s, chunk cc)
{
	const char *p = align_down(s, CHUNK);
	flags f = fl_from(fl_stop<nul_only>(ch_load(p), cc), (size_t)(s - p));

	for (;;) {
		if (f)
			return p + fl_first(f);
		p += CHUNK;
		if (aligned_to(p, GROUP))
			break;
		f = fl_stop<nul_only>(ch_load(p), cc);
	}
	while (!grp_stop<nul_only>(grp_load(p), cc))
		p += GROUP;
	for (;; p += CHUNK) {
		f = fl_stop<nul_only>(ch_load(p), cc);
		if (f)
			return p + fl_first(f);
	}
}

/* The first byte of s that is NUL or equal to c. */
SCAN_NO_ASAN SCAN_FN const char *stop_at(const char *s, char c)
{
	return stop_scan<false>(s, ch_splat(c));
}

/* The NUL of s. */
SCAN_NO_ASAN SCAN_FN const char *nul_at(const char *s)
{
	return stop_scan<true>(s, ch_splat('\0'));
}

SCAN_NO_ASAN SCAN_CORE const char *scan_stop(const char *s, char c)
{
	return stop_at(s, c);
}

/* The length of s, or -1 when it has more than INT_MAX bytes. The check
 * is made here, in the scanning function, so that the routine's call to
 * it stays a jump. */
SCAN_NO_ASAN SCAN_CORE int scan_length(const char *s)
{
	size_t len = (size_t)(nul_at(s) - s);

	if (__builtin_expect(len >= TOO_LONG, 0))
		return -1;
	return (int)len;
}

/* The first byte of s equal to c (at NULL when there is none); when there
 * is one, also the length of s. The NUL is looked for from that byte on,
 * and is most often in the same chunk. */
SCAN_NO_ASAN SCAN_FN hit first_hit(const char *s, char c)
{
	chunk cc = ch_splat(c);
	const char *p = align_down(s, CHUNK);
	size_t skip = (size_t)(s - p);
	chunk v = ch_load(p);
	flags z = fl_from(fl_zero(v), skip);
	flags m = fl_from(fl_eq(v, cc), skip);
	size_t at;

	for (;;) {
		if (z | m)
			goto stop;
		p += CHUNK;
		if (aligned_to(p, GROUP))
			break;
		v = ch_load(p);
		z = fl_zero(v);
		m = fl_eq(v, cc);
	}
	while (!grp_zero_or(grp_load(p), cc))
		p += GROUP;
	for (;; p += CHUNK) {
		v = ch_load(p);
		z = fl_zero(v);
		m = fl_eq(v, cc);
		if (z | m)
			break;
	}
stop:
	/* Decided on the stop byte itself: a flag word that holds bits of the
	 * unwritten bytes after the NUL is only tested together with the
	 * NUL's own bit, so a memory checker sees a decided result. */
	at = fl_first(z | m);
	if (!p[at])
		return hit{NULL, 0};
	if (z)
		return hit{p + at, (size_t)(p - s) + fl_first(z)};
	return hit{p + at, (size_t)(nul_at(p + CHUNK) - s)};
}

/* The position in s of hit h, or -1 when there is none or s has more
 * than INT_MAX bytes. */
SCAN_FN int hit_position(hit h, const char *s)
{
	if (!h.at || __builtin_expect(h.len >= TOO_LONG, 0))
		return -1;
	return (int)(h.at - s);
}

/* The position of the first byte of s equal to c, or -1 when there is
 * none or s has more than INT_MAX bytes. */
SCAN_NO_ASAN SCAN_CORE int scan_index(const char *s, char c)
{
	return hit_position(first_hit(s, c), s);
}

/* The last byte of s equal to c (at NULL when there is none; the NUL is
 * never found), and the length of s. */
SCAN_NO_ASAN SCAN_FN hit last_hit(const char *s, char c)
{
	chunk cc = ch_splat(c);
	const char *p = align_down(s, CHUNK);
	const char *found_at = NULL;
	flags found = 0;
	size_t len;
	chunk v = ch_load(p);
	size_t skip = (size_t)(s - p);
	flags z = fl_from(fl_zero(v), skip);
	flags m = fl_from(fl_eq(v, cc), skip);

	while (!z) {
		if (m) {
			found_at = p;
			found = m;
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
			for (size_t k = GROUP_CHUNKS; k-- > 0;) {
				found = fl_eq(ch_load(p + k * CHUNK), cc);
				if (found) {
					found_at = p + k * CHUNK;
					break;
				}
			}
		}
		v = ch_load(p);
		z = fl_zero(v);
		m = fl_eq(v, cc);
	}
	len = (size_t)(p - s) + fl_first(z);
	m = fl_below(m, fl_first(z));
	if (m)
		return hit{p + fl_last(m), len};
	return hit{found ? found_at + fl_last(found) : NULL, len};
}

SCAN_NO_ASAN SCAN_CORE const char *scan_last(const char *s, char c)
{
	return last_hit(s, c).at;
}

/* The position of the last byte of s equal to c, or -1 when there is none
 * or s has more than INT_MAX bytes. */
SCAN_NO_ASAN SCAN_CORE int scan_rindex(const char *s, char c)
{
	return hit_position(last_hit(s, c), s);
}

/* min(n, length of s); no chunk is loaded whose bytes all lie past s + n,
 * so s need not be terminated within its first n bytes. */
SCAN_NO_ASAN SCAN_CORE size_t scan_len_max(const char *s, size_t n)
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
SCAN_NO_ASAN SCAN_FN void copy_bytes(char *dst, const char *src, size_t n)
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
	/* Below a chunk: two overlapping pieces of the largest size that fits
	 * (of two words each where a chunk is wider than 16 bytes). */
	if (n >= 16) {
		u64 w = *(const u64 *)src, x = *(const u64 *)(src + 8);
		u64 y = *(const u64 *)(src + n - 16), z = *(const u64 *)(src + n - 8);

		*(u64 *)dst = w;
		*(u64 *)(dst + 8) = x;
		*(u64 *)(dst + n - 16) = y;
		*(u64 *)(dst + n - 8) = z;
	} else if (n >= 8) {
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

/* Copies the string at src, NUL included, to dst and returns dst; NULL,
 * writing nothing, when the string has more than INT_MAX bytes. The
 * length is measured before anything is written, and the copy goes by
 * it. */
SCAN_NO_ASAN SCAN_CORE char *copy_str(char *dst, const char *src)
{
	const char *p = align_down(src, CHUNK);
	flags z = fl_from(fl_zero(ch_load(p)), (size_t)(src - p));
	size_t len;

	/* Most strings end in their first chunk, well below the limit. */
	if (z) {
		len = (size_t)(p - src) + fl_first(z);
	} else {
		len = (size_t)(nul_at(p + CHUNK) - src);
		if (__builtin_expect(len >= TOO_LONG, 0))
			return NULL;
	}
	copy_bytes(dst, src, len);
	dst[len] = '\0';
	return dst;
}

/* Copies the bytes of src before its NUL, at most n of them, to dst in one
 * pass and returns their count. Writes nothing else, no NUL either; like
 * scan_len_max it loads no chunk that lies wholly past src + n. */
SCAN_NO_ASAN SCAN_CORE size_t copy_max(char *dst, const char *src, size_t n)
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

/* The position, in four chunks of a against four of b, of the first byte
 * that is NUL in a or differs; there is one. Taken from the chunks already
 * loaded, not loaded again. */
SCAN_FN size_t first_stop4(chunk a0, chunk a1, chunk a2, chunk a3,
			   chunk b0, chunk b1, chunk b2, chunk b3)
{
	flags f = fl_stop2(a0, b0);

	if (f)
		return fl_first(f);
	f = fl_stop2(a1, b1);
	if (f)
		return CHUNK + fl_first(f);
	f = fl_stop2(a2, b2);
	if (f)
		return 2 * CHUNK + fl_first(f);
	return 3 * CHUNK + fl_first(fl_stop2(a3, b3));
}

/* The sign of the first difference in the first n bytes of a and b, as
 * the library compares: signed bytes, a NUL deciding by length. Loads are
 * unaligned here, since a and b rarely share an alignment, but a load is
 * only made from a byte that may be read and never runs into the next
 * page. Before a page's end, the last chunk is taken back over bytes
 * already compared; only when the strings begin there too are the few
 * bytes before that end taken one at a time. */
SCAN_NO_ASAN SCAN_CORE int scan_compare(const char *a, const char *b, size_t n)
{
	size_t i = 0;

	for (;;) {
		size_t left = n - i;
		size_t room, stop;

		if (!left)
			return 0;
		room = page_room(a + i) < page_room(b + i) ? page_room(a + i) : page_room(b + i);
		if (room < CHUNK) {
			size_t take = room < left ? room : left;
			size_t back = CHUNK - room;
			flags f;

			/* Before the strings the chunk would be an unaligned load
			 * outside them, which memcheck reports when a string begins
			 * its heap block (in a library built without valgrind's
			 * header). */
			if (i < back) {
				for (stop = i + take; i < stop; i++)
					if (!a[i] || a[i] != b[i])
						goto decide;
				continue;
			}
			/* The chunk that ends at the page's end: the bytes it takes
			 * before i were compared already, and found equal. */
			f = fl_stop2(ch_loadu(a + i - back), ch_loadu(b + i - back));
			f = fl_below(fl_from(f, back), back + take);
			if (f) {
				i = i - back + fl_first(f);
				goto decide;
			}
			i += take;
			continue;
		}
		if (left < CHUNK) {
			flags f = fl_below(fl_stop2(ch_loadu(a + i), ch_loadu(b + i)), left);

			if (!f)
				return 0;
			i += fl_first(f);
			goto decide;
		}
		/* One chunk as it lies, then on from where a's chunks are
		 * aligned, at the start and again past each page's end: a load
		 * of a never straddles two cache lines then, nor one of b when
		 * the two share their alignment, as blocks from the heap often
		 * do. The bytes taken twice were found equal. */
		if (!aligned_to(a + i, CHUNK)) {
			flags f = fl_stop2(ch_loadu(a + i), ch_loadu(b + i));

			if (f) {
				i += fl_first(f);
				goto decide;
			}
			i += CHUNK - ((uintptr_t)(a + i) & (CHUNK - 1));
			continue;
		}
		stop = i + (room < left ? room : left);
		for (; stop - i >= 4 * CHUNK; i += 4 * CHUNK) {
			chunk a0 = ch_loadu(a + i), a1 = ch_loadu(a + i + CHUNK);
			chunk a2 = ch_loadu(a + i + 2 * CHUNK), a3 = ch_loadu(a + i + 3 * CHUNK);
			chunk b0 = ch_loadu(b + i), b1 = ch_loadu(b + i + CHUNK);
			chunk b2 = ch_loadu(b + i + 2 * CHUNK), b3 = ch_loadu(b + i + 3 * CHUNK);

			/* Each chunk of a is used twice: held in a register, it is
			 * loaded once rather than once for each use. */
			held(a0, a1, a2, a3);
			if (cmp_stop4(a0, a1, a2, a3, b0, b1, b2, b3)) {
				i += first_stop4(a0, a1, a2, a3, b0, b1, b2, b3);
				goto decide;
			}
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
SCAN_NO_ASAN SCAN_CORE const char *skip_seps(const char *s)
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
SCAN_NO_ASAN SCAN_CORE const char *word_end(const char *s)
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
 * separator nor the NUL and follows a separator or the start. SIZE_MAX
 * when none of the first n bytes is the NUL. */
SCAN_NO_ASAN SCAN_CORE size_t count_words(const char *s, size_t n)
{
	const char *p = align_down(s, CHUNK);
	size_t skip = (size_t)(s - p);
	size_t room = n + skip;	/* bytes from p within the bound */
	chunk v = ch_load(p);
	flags z = fl_from(fl_zero(v), skip);
	/* The bytes before s count as separators. */
	flags sep = fl_sep(v) | fl_not(fl_from(fl_not(0), skip));
	flags in = 1;
	size_t words = 0;

	for (;;) {
		flags starts = fl_not(sep) & fl_prev(sep, in);

		if (z) {
			if (fl_first(z) >= room)
				return SIZE_MAX;
			return words + fl_count(fl_below(starts, fl_first(z)));
		}
		if (room <= CHUNK)
			return SIZE_MAX;
		words += fl_count(starts);
		in = fl_lastbit(sep);
		p += CHUNK;
		room -= CHUNK;
		v = ch_load(p);
		z = fl_zero(v);
		sep = fl_sep(v);
	}
}
