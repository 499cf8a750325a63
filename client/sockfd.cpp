/*
 * Defines the descriptor that connect_server sets and log_in, chat_loop and main use.
 */
#include "client.h"

int sockfd;
