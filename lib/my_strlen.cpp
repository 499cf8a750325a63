#include "my.h"
#include "scan.h"

SCAN_NO_ASAN int my_strlen(const char *str)
{
	if (!str)
		return -1;
	return (int)(scan_stop(str, '\0') - str);
}
