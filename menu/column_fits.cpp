/*
 * The comparison is strict: x 70 with width 10 does not fit 80 columns.
 */
#include "menu.h"

int column_fits(int x, int width, int columns)
{
	return x + width < columns;
}
