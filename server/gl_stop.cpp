#include "server.h"

volatile sig_atomic_t gl_stop;
sigset_t gl_open_mask;
volatile sig_atomic_t gl_in_session;
volatile sig_atomic_t gl_asked;
