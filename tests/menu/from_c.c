/* The menu's header and archive used from C: the contracts keep to C. */
#include "menu.h"

int main(void)
{
	char *words[] = {"one", "three", 0};

	setup_elements(2, words);
	if (gl_env.count != 2 || gl_env.elements[1].length != 5 ||
	    gl_env.elements[1].text != words[1])
		return 1;
	return 0;
}
