#include "server.h"

// Holds the first stop signal; exit_server leaves it alone once set, and it decides the exit
// status.
volatile sig_atomic_t gl_stop;
sigset_t gl_open_mask;
pid_t gl_listener_pid;
volatile sig_atomic_t gl_asked;
