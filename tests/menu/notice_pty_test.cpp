// placeholder
#include "pty_harness.h"
