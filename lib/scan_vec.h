/*
 * The tests of a vector chunk (SSE2 or AVX2), written once over that
 * width's few primitives: v_zero, v_or, v_xor, v_eq, v_min and v_mask.
 * Included inside the width's namespace with SCAN_FN defined for it, before
 * scan_core.h. No guard: each inclusion is meant.
 */

SCAN_FN chunk is_zero(chunk v)
{
	return v_eq(v, v_zero());
}

SCAN_FN flags fl_zero(chunk v)
{
	return v_mask(is_zero(v));
}

SCAN_FN flags fl_eq(chunk v, chunk c)
{
	return v_mask(v_eq(v, c));
}

/* Bytes that are NUL in a or differ between a and b. */
SCAN_FN chunk stop2(chunk a, chunk b)
{
	return is_zero(v_min(v_eq(a, b), a));
}

SCAN_FN flags fl_stop2(chunk a, chunk b)
{
	return v_mask(stop2(a, b));
}

SCAN_FN flags fl_sep(chunk v)
{
	return v_mask(v_or(v_or(v_eq(v, ch_splat(' ')), v_eq(v, ch_splat('\t'))),
			   v_eq(v, ch_splat('\n'))));
}

/* Tests over a group of chunks at once (128 bytes: eight SSE2 chunks,
 * four AVX2 ones): a zero byte among them, a byte that is zero or equal to
 * cc, a byte equal to cc. A wider group costs the short strings more
 * single chunks before the first aligned group and after the one that
 * holds the NUL, and gains nothing on the long ones, where the cache's
 * bandwidth is the limit.
 *
 * Each byte is compared on its own and the results are merged with OR,
 * never with a byte-wise minimum across chunks: a memory checker that
 * tracks which bytes are initialised (memcheck) then still knows the
 * answer from the byte that decides it, even when the group's bytes after
 * the NUL were never written. */
enum : size_t { GROUP_CHUNKS = 128 / CHUNK };

struct group {
	chunk v[GROUP_CHUNKS];
};

/* The OR of t[0] to t[GROUP_CHUNKS - 1], as a tree. */
SCAN_NO_ASAN SCAN_FN chunk or_group(const chunk *t)
{
	chunk a = v_or(v_or(t[0], t[1]), v_or(t[2], t[3]));

	if (GROUP_CHUNKS == 4)
		return a;
	return v_or(a, v_or(v_or(t[4], t[5]), v_or(t[6], t[7])));
}

SCAN_NO_ASAN SCAN_FN bool grp_zero(const group &g)
{
	chunk t[GROUP_CHUNKS];

#pragma GCC unroll 8
	for (size_t k = 0; k < GROUP_CHUNKS; k++)
		t[k] = is_zero(g.v[k]);
	return v_mask(or_group(t)) != 0;
}

/* A byte that is zero or cc becomes zero in min(v, v ^ cc); the minimum is
 * taken within one chunk, byte by byte. */
SCAN_FN chunk zero_or(chunk v, chunk cc)
{
	/* v is used twice: held in a register, it is loaded once, not once
	 * for each use. */
	__asm__("" : "+x"(v));
	return is_zero(v_min(v, v_xor(v, cc)));
}

SCAN_FN flags fl_zero_or(chunk v, chunk cc)
{
	return v_mask(zero_or(v, cc));
}

SCAN_NO_ASAN SCAN_FN bool grp_zero_or(const group &g, chunk cc)
{
	chunk t[GROUP_CHUNKS];

#pragma GCC unroll 8
	for (size_t k = 0; k < GROUP_CHUNKS; k++)
		t[k] = zero_or(g.v[k], cc);
	return v_mask(or_group(t)) != 0;
}

SCAN_NO_ASAN SCAN_FN bool grp_eq(const group &g, chunk cc)
{
	chunk t[GROUP_CHUNKS];

#pragma GCC unroll 8
	for (size_t k = 0; k < GROUP_CHUNKS; k++)
		t[k] = v_eq(g.v[k], cc);
	return v_mask(or_group(t)) != 0;
}

/* Keeps four chunks in registers: the compiler may not fold their loads
 * into the instructions that use them. */
SCAN_FN void held(chunk &a, chunk &b, chunk &c, chunk &d)
{
	__asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d));
}

/* Four chunks of a against four of b: a zero byte in a, or a difference. */
SCAN_FN bool cmp_stop4(chunk a0, chunk a1, chunk a2, chunk a3,
		       chunk b0, chunk b1, chunk b2, chunk b3)
{
	return v_mask(v_or(v_or(stop2(a0, b0), stop2(a1, b1)),
			   v_or(stop2(a2, b2), stop2(a3, b3)))) != 0;
}
