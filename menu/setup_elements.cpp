/*
 * Builds one unselected element per word; each points at the caller's string, which must outlive
 * it.
 */
#include <stdlib.h>
#include "menu.h"
#include "my.h"

void setup_elements(int count, char **words)
{
	menu_element *elements = NULL;
	int i;

	if (count > 0)
		elements = (menu_element *)malloc(sizeof(menu_element) *
						  (size_t)count);
	// A failed allocation becomes an empty list with NULL elements, which take_words checks for.
	if (!elements)
		count = 0;
	gl_env.count = count;
	gl_env.elements = elements;
	for (i = 0; i < count; i++) {
		elements[i].text = words[i];
		elements[i].length = my_strlen(words[i]);
		elements[i].x = 0;
		elements[i].y = 0;
		elements[i].selected = 0;
		elements[i].width = word_width(words[i]);
	}
}
