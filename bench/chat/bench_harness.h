#ifndef CHAT_BENCH_HARNESS_H
#define CHAT_BENCH_HARNESS_H

/*
 * What the chat benchmarks share beyond the chat test harness: one user's
 * visit, the loop that connection set-up is measured with, and the median
 * that each figure is read from.
 */

#include <string>
#include <vector>

/*
 * One user's visit to the server at 127.0.0.1:port, made from the local
 * IPv4 address source (NULL: the system's choice): connect, head (a PROXY
 * header, or empty), the login frame, one message and its "ACK"; then,
 * with say_exit, "/exit" and the server's close, else a close at once.
 * Each step gives up after timeout_ms. Whether every step went through.
 */
bool chat_visit(const char *source, int port, const std::string &head,
		bool say_exit, int timeout_ms = 5000);

/* The median of v (the upper one of an even count); v is not empty. */
double median(std::vector<double> v);

#endif
