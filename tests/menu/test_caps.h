// Loads gl_env with the capability strings that the toy terminal of
// screen.h understands, for tests and benchmarks that drive the menu's
// routines without a terminal description.
#ifndef MENU_TEST_CAPS_H
#define MENU_TEST_CAPS_H

#include "menu.h"
#include "screen.h"

static inline void use_test_caps()
{
	gl_env.cl = (char *)TEST_CL;
	gl_env.cm = (char *)TEST_CM;
	gl_env.so = (char *)TEST_SO;
	gl_env.se = (char *)TEST_SE;
	gl_env.us = (char *)TEST_US;
	gl_env.ue = (char *)TEST_UE;
}

#endif
