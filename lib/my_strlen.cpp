#include "my.h"
#include "scan.h"

SCAN_NO_ASAN int my_strlen(const char *str)
{
	size_t len;

	if (!str)
		return -1;
	len = (size_t)(scan_stop(str, '\0') - str);
	return len < TOO_LONG ? (int)len : -1;
}
