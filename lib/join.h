#ifndef LIB_JOIN_H
#define LIB_JOIN_H

/*
 * The last step of the two joining routines, internal to the library:
 * both sides measured (by at most TOO_LONG, see scan.h), the block sized
 * from those lengths and filled by them.
 */

#include <stdlib.h>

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

}

#endif
