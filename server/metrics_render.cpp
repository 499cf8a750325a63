/*
 * Builds the body of the metrics reply as Prometheus text in the caller's buffer. metrics_render
 * first counts the occupied session slots, then puts out each metric through small append helpers
 * that share one struct text, which carries the write position. Output past the buffer's size is
 * dropped without notice, and the result is a length, with no terminating zero.
 */
#include "server.h"

namespace {

struct text {
	char *buf;
	int size;
	// Never passes size: the helpers test it before each byte.
	int len;
};

void add(struct text *t, const char *s)
{
	for (; *s && t->len < t->size; s++)
		t->buf[t->len++] = *s;
}

void add_number(struct text *t, unsigned long long v)
{
	// The largest 64-bit value has 20 digits.
	char digits[24];
	int n = 0;

	// Digits come out lowest first, so 405 is stored as 5, 0, 4 and then copied backwards; the do
	// loop gives zero its one digit.
	do {
		digits[n++] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	while (n > 0 && t->len < t->size)
		t->buf[t->len++] = digits[--n];
}

/* "# HELP" and "# TYPE" before each metric, as the format asks. */
void head(struct text *t, const char *name, const char *type,
	  const char *help)
{
	add(t, "# HELP ");
	add(t, name);
	add(t, " ");
	add(t, help);
	add(t, "\n# TYPE ");
	add(t, name);
	add(t, " ");
	add(t, type);
	add(t, "\n");
}

void metric(struct text *t, const char *name, const char *type,
	    const char *help, unsigned long long v)
{
	head(t, name, type, help);
	add(t, name);
	add(t, " ");
	add_number(t, v);
	add(t, "\n");
}

unsigned long long read_counter(const unsigned long long *c)
{
	// Relaxed is enough: each counter is loaded whole, and none is used to order other memory.
	return __atomic_load_n(c, __ATOMIC_RELAXED);
}

}

/* The gauges are read off the table (a walk of the slots in use, which
 * the listener owns), the counters off the head: nothing asks the
 * sessions. */
int metrics_render(char *buf, int size)
{
	struct text t = { buf, size, 0 };
	struct table_shared *h = gl_sessions.shared;
	unsigned long long in = 0;
	unsigned long long starting = 0;

	for (int i = 0; i < h->high; i++) {
		if (!gl_sessions.slots[i].pid)
			continue;
		if (gl_sessions.logged_in[i])
			in++;
		else
			starting++;
	}
	metric(&t, "chatkit_sessions", "gauge", "Sessions logged in.", in);
	metric(&t, "chatkit_sessions_starting", "gauge",
	       "Connections being served that have not logged in yet.",
	       starting);
	metric(&t, "chatkit_connections_total", "counter",
	       "Connections accepted.", read_counter(&h->connections));
	head(&t, "chatkit_refused_total", "counter",
	     "Connections refused, by the limit or check that refused them.");
	for (int k = 0; k < REFUSED_KINDS; k++) {
		add(&t, "chatkit_refused_total{reason=\"");
		add(&t, refusal_names[k]);
		add(&t, "\"} ");
		add_number(&t, read_counter(&h->refused[k]));
		add(&t, "\n");
	}
	metric(&t, "chatkit_messages_total", "counter",
	       "Frames after the login written to the log and acknowledged.",
	       read_counter(&h->messages));
	metric(&t, "chatkit_log_write_failures_total", "counter",
	       "Writes to the log that failed.",
	       read_counter(&h->log_write_failures));
	metric(&t, "chatkit_reloads_total", "counter",
	       "Reloads (SIGHUP) that took effect.", read_counter(&h->reloads));
	return t.len;
}
