#ifndef LIB_JOIN_H
#define LIB_JOIN_H

/*
 * What the joining routines share, internal to the library: a block is
 * sized from the same measurements that its copy then goes by.
 */

#include <limits.h>
#include <stdlib.h>

#include "my.h"
#include "scan.h"

namespace {

/* The la bytes at a, then the lb bytes at b and a NUL, in a new block; NULL
 * when the result would be longer than INT_MAX bytes (a side measured as
 * TOO_LONG among them) or the heap is exhausted. */
SCAN_NO_ASAN SCAN_INLINE char *join_two(const char *a, size_t la, const char *b, size_t lb)
{
	char *res;

	if (la + lb >= TOO_LONG)
		return NULL;
	res = (char *)malloc(la + lb + 1);
	if (!res)
		return NULL;
	copy_bytes(res, a, la);
	copy_bytes(res + la, b, lb);
	res[la + lb] = '\0';
	return res;
}

/* The size of the block that joins the words of vect (NULL-ended, not
 * NULL itself): each word and the blank or NUL after it. The joined string
 * may have INT_MAX bytes, and its block one more; more than TOO_LONG when a
 * word, or the joined string, is longer than INT_MAX bytes. */
SCAN_INLINE size_t words_block(char *const *vect)
{
	size_t size = 0;

	for (; *vect; vect++) {
		int len = length_of(*vect);

		if (len < 0)
			return TOO_LONG + 1;
		size += (size_t)len + 1;
		if (size > TOO_LONG)
			return TOO_LONG + 1;
	}
	return size;
}

}

#endif
