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

SCAN_FN chunk or8(chunk a, chunk b, chunk c, chunk d, chunk e, chunk f, chunk g, chunk h)
{
	return v_or(v_or(v_or(a, b), v_or(c, d)), v_or(v_or(e, f), v_or(g, h)));
}

SCAN_FN bool grp_zero(const group &g)
{
	const chunk *v = g.v;

	return v_mask(or8(is_zero(v[0]), is_zero(v[1]), is_zero(v[2]), is_zero(v[3]),
			  is_zero(v[4]), is_zero(v[5]), is_zero(v[6]), is_zero(v[7]))) != 0;
}

/* A byte that is zero or cc becomes zero in min(v, v ^ cc); the minimum is
 * taken within one chunk, byte by byte. */
SCAN_FN chunk zero_or(chunk v, chunk cc)
{
	return is_zero(v_min(v, v_xor(v, cc)));
}

SCAN_FN bool grp_zero_or(const group &g, chunk cc)
{
	const chunk *v = g.v;

	return v_mask(or8(zero_or(v[0], cc), zero_or(v[1], cc), zero_or(v[2], cc),
			  zero_or(v[3], cc), zero_or(v[4], cc), zero_or(v[5], cc),
			  zero_or(v[6], cc), zero_or(v[7], cc))) != 0;
}

SCAN_FN bool grp_eq(const group &g, chunk cc)
{
	const chunk *v = g.v;

	return v_mask(or8(v_eq(v[0], cc), v_eq(v[1], cc), v_eq(v[2], cc), v_eq(v[3], cc),
			  v_eq(v[4], cc), v_eq(v[5], cc), v_eq(v[6], cc), v_eq(v[7], cc))) != 0;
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
