#include "my.h"

int my_strrindex(const char *str, char c)
{
	int i = my_strlen(str);

	while (--i >= 0)
		if (str[i] == c)
			return i;
	return -1;
}
