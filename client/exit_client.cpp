#include <unistd.h>

#include "client.h"
#include "my.h"

void exit_client(int sig)
{
	(void)sig;
	my_str("Exiting Client.\n");
	_exit(1);
}
