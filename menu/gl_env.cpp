/*
 * Static storage starts zeroed, so clear_term can test cl before it is loaded.
 */
#include "menu.h"

menu_env gl_env;
