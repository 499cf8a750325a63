#include "my.h"

int my_revstr(char *str)
{
	int len = my_strlen(str);

	for (int i = 0, j = len - 1; i < j; i++, j--) {
		char c = str[i];

		str[i] = str[j];
		str[j] = c;
	}
	return len;
}
