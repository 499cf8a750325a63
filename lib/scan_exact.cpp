#include <stddef.h>
#include <stdint.h>

#include "scan.h"

/*
 * The exact code that the routines run under valgrind, where memcheck
 * watches every byte that is read: a string is read a byte at a time, and
 * nothing after the byte that decides, so that memcheck reports a read of
 * a freed or unterminated string at the routine that makes it, and
 * nothing else.
 */

/* Every function here starts with an instruction that reads nothing (a
 * nop); its first read comes after it. valgrind translates a direct call
 * together with the code it calls, in one block, and does not record the
 * address of the first instruction it reaches there: a bad read made by
 * that instruction is reported at the call itself, while the stack is
 * already the called function's. The unwinder then applies the caller's
 * frame layout to the callee's stack pointer, takes a return address from
 * the wrong slot (a stack or heap address, or 0x1101) and loses every
 * caller; and since that broken stack is the same whoever called, memcheck
 * folds the reports of different call sites into one. The routines
 * themselves are safe from it: each tests its pointers for NULL before its
 * first read. */
#define EXACT_FN __attribute__((patchable_function_entry(1, 0)))
namespace chatkit_my {
namespace exact {

namespace {

/* One byte, loaded by itself: the compiler may not widen the load or merge
 * it with the next ones, as a vectoriser of loops with an early exit would,
 * reading ahead again. */
inline char byte_at(const char *p)
{
	return *(const volatile char *)p;
}

inline bool is_sep(char c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

/* The last byte of s equal to c (NULL when there is none) and, in *end,
 * the NUL of s. */
EXACT_FN const char *last_hit(const char *s, char c, const char **end)
{
	const char *last = NULL;
	char b;

	for (; (b = byte_at(s)); s++)
		if (b == c)
			last = s;
	*end = s;
	return last;
}

}

EXACT_FN const char *scan_stop(const char *s, char c)
{
	for (;; s++) {
		char b = byte_at(s);

		if (!b || b == c)
			return s;
	}
}

EXACT_FN int scan_length(const char *s)
{
	size_t len = (size_t)(scan_stop(s, '\0') - s);

	return len < TOO_LONG ? (int)len : -1;
}

/* Past a match the NUL is still looked for: a string longer than INT_MAX
 * bytes gives -1 wherever the byte is. */
EXACT_FN int scan_index(const char *s, char c)
{
	const char *p = scan_stop(s, c);

	if (!byte_at(p) || (size_t)(scan_stop(p + 1, '\0') - s) >= TOO_LONG)
		return -1;
	return (int)(p - s);
}

EXACT_FN const char *scan_last(const char *s, char c)
{
	const char *end;

	return last_hit(s, c, &end);
}

EXACT_FN int scan_rindex(const char *s, char c)
{
	const char *end;
	const char *p = last_hit(s, c, &end);

	if (!p || (size_t)(end - s) >= TOO_LONG)
		return -1;
	return (int)(p - s);
}

EXACT_FN size_t scan_len_max(const char *s, size_t n)
{
	size_t i = 0;

	while (i < n && byte_at(s + i))
		i++;
	return i;
}

EXACT_FN size_t copy_max(char *dst, const char *src, size_t n)
{
	size_t i = 0;

	for (char b; i < n && (b = byte_at(src + i)); i++)
		dst[i] = b;
	return i;
}

/* Measured before anything is written, as the block-wise copy is. */
EXACT_FN char *copy_str(char *dst, const char *src)
{
	int len = scan_length(src);

	if (len < 0)
		return NULL;
	for (int i = 0; i < len; i++)
		dst[i] = byte_at(src + i);
	dst[len] = '\0';
	return dst;
}

EXACT_FN int scan_compare(const char *a, const char *b, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		signed char ca = (signed char)byte_at(a + i);
		signed char cb = (signed char)byte_at(b + i);

		if (!ca || !cb)
			return (ca == cb) ? 0 : (ca ? 1 : -1);
		if (ca != cb)
			return ca < cb ? -1 : 1;
	}
	return 0;
}

EXACT_FN const char *skip_seps(const char *s)
{
	while (is_sep(byte_at(s)))
		s++;
	return s;
}

EXACT_FN const char *word_end(const char *s)
{
	for (;; s++) {
		char b = byte_at(s);

		if (!b || is_sep(b))
			return s;
	}
}

EXACT_FN size_t count_words(const char *s, size_t n)
{
	size_t words = 0;
	bool in_word = false;

	for (size_t i = 0; i < n; i++) {
		char b = byte_at(s + i);

		if (!b)
			return words;
		if (is_sep(b)) {
			in_word = false;
		} else if (!in_word) {
			in_word = true;
			words++;
		}
	}
	return SIZE_MAX;
}

}
}
