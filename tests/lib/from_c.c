/* The archive is built by a C++ compiler; this program proves that a
 * plain C translation unit links against it and calls it. */
#include <stdlib.h>

#include "my.h"

int main(void)
{
	char buf[8];
	char **vect = my_str2vect(" c links\tfine ");
	char *joined = my_vect2str(vect);
	int ok = vect && joined
		&& my_strcmp(joined, "c links fine") == 0
		&& my_vect_size(vect) == 13
		&& my_strlen(my_strcpy(buf, "abc")) == 3
		&& my_strncmp("/exit\n", "/exit", 5) == 0
		&& my_atoi("x-42") == -42
		&& my_strrindex("abcabc", 'b') == 4;
	char **w;

	for (w = vect; w && *w; w++)
		free(*w);
	free(vect);
	free(joined);
	return ok ? 0 : 1;
}
