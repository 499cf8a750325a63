#include "my.h"

int my_strindex(const char *str, char c)
{
	int len = my_strlen(str);

	for (int i = 0; i < len; i++)
		if (str[i] == c)
			return i;
	return -1;
}
