/*
 * Gives -1 for NULL or beyond INT_MAX bytes, so callers test the sign.
 */
#include "my.h"
#include "scan.h"

SCAN_NO_ASAN int my_strlen(const char *str)
{
	return str ? scan_length(str) : -1;
}
