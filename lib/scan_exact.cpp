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
const char *last_hit(const char *s, char c, const char **end)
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

const char *scan_stop(const char *s, char c)
{
	for (;; s++) {
		char b = byte_at(s);

		if (!b || b == c)
			return s;
	}
}

int scan_length(const char *s)
{
	size_t len = (size_t)(scan_stop(s, '\0') - s);

	return len < TOO_LONG ? (int)len : -1;
}

/* Past a match the NUL is still looked for: a string longer than INT_MAX
 * bytes gives -1 wherever the byte is. */
int scan_index(const char *s, char c)
{
	const char *p = scan_stop(s, c);

	if (!byte_at(p) || (size_t)(scan_stop(p + 1, '\0') - s) >= TOO_LONG)
		return -1;
	return (int)(p - s);
}

const char *scan_last(const char *s, char c)
{
	const char *end;

	return last_hit(s, c, &end);
}

int scan_rindex(const char *s, char c)
{
	const char *end;
	const char *p = last_hit(s, c, &end);

	if (!p || (size_t)(end - s) >= TOO_LONG)
		return -1;
	return (int)(p - s);
}

size_t scan_len_max(const char *s, size_t n)
{
	size_t i = 0;

	while (i < n && byte_at(s + i))
		i++;
	return i;
}

size_t copy_max(char *dst, const char *src, size_t n)
{
	size_t i = 0;

	for (char b; i < n && (b = byte_at(src + i)); i++)
		dst[i] = b;
	return i;
}

/* Measured before anything is written, as the block-wise copy is. */
char *copy_str(char *dst, const char *src)
{
	int len = scan_length(src);

	if (len < 0)
		return NULL;
	for (int i = 0; i < len; i++)
		dst[i] = byte_at(src + i);
	dst[len] = '\0';
	return dst;
}

int scan_compare(const char *a, const char *b, size_t n)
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

const char *skip_seps(const char *s)
{
	while (is_sep(byte_at(s)))
		s++;
	return s;
}

const char *word_end(const char *s)
{
	for (;; s++) {
		char b = byte_at(s);

		if (!b || is_sep(b))
			return s;
	}
}

size_t count_words(const char *s, size_t n)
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
