#include <stdlib.h>

#include "client.h"
#include "my.h"

void error_func(const char *msg)
{
	my_str(msg);
	exit(1);
}
