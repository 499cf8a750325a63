#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <atomic>
#include "program.h"

namespace {

/* How many words are scored between two looks for a key (or, in a helper
 * thread, at the flag that says one came). */
const int between_looks = 4096;

/* Below this many words one thread scores them all: starting others
 * costs more than they save. */
const int threads_from = 32768;

const int most_threads = 8;

/* A run of the words to score, [from, to) of the order, and where its
 * matches go: keys + from, n of them. */
struct part {
	const menu_search *search;
	const int *order;
	int from;
	int to;
	menu_rank *keys;
	int n;
	bool may_wait;
	bool gave_way;
};

/* Set when a key came in while the parts run: each stops at its next
 * look. */
std::atomic<bool> key_came;

bool key_waiting(void)
{
	struct pollfd in = {0, POLLIN, 0};

	return poll(&in, 1, 0) > 0;
}

/* Scores the part; only the caller's own thread (may_wait) looks at the
 * terminal, and tells the others through key_came. */
void score_part(part *p)
{
	menu_rank *out = p->keys + p->from;

	p->n = 0;
	p->gave_way = false;
	for (int k = p->from; k < p->to; k++) {
		int i = p->order ? p->order[k] : input_at(k);
		int score;

		if ((k - p->from) % between_looks == between_looks - 1) {
			if (p->may_wait && key_waiting())
				key_came = true;
			if (key_came) {
				p->gave_way = true;
				return;
			}
		}
		score = search_score_of(p->search, i);
		if (score >= 0)
			out[p->n++] = rank_key(i, score);
	}
}

void *score_thread(void *arg)
{
	score_part((part *)arg);
	return NULL;
}

/* The processors this process may run on, at most most_threads. */
int processors(void)
{
	cpu_set_t set;
	int n;

	if (sched_getaffinity(0, sizeof set, &set) != 0)
		return 1;
	n = CPU_COUNT(&set);
	return n < 1 ? 1 : n > most_threads ? most_threads : n;
}

}

int score_words(const menu_search *search, const int *order, int count,
		menu_rank *keys, int may_wait)
{
	part parts[most_threads];
	pthread_t threads[most_threads];
	bool started[most_threads] = {};
	int nparts = count >= threads_from ? processors() : 1;
	sigset_t all;
	sigset_t before;
	int n = 0;
	bool gave_way = false;

	key_came = false;
	for (int t = 0; t < nparts; t++)
		parts[t] = {search,
			    order,
			    (int)((long long)count * t / nparts),
			    (int)((long long)count * (t + 1) / nparts),
			    keys,
			    0,
			    t == 0 && may_wait,
			    false};
	/* The helpers take no signal: the menu's handlers, and the waits
	 * that a signal cuts short, are the main thread's. */
	sigfillset(&all);
	pthread_sigmask(SIG_BLOCK, &all, &before);
	for (int t = 1; t < nparts; t++)
		started[t] = pthread_create(&threads[t], NULL, score_thread,
					    &parts[t]) == 0;
	pthread_sigmask(SIG_SETMASK, &before, NULL);
	/* A part whose thread did not start is scored here, after the
	 * first. */
	for (int t = 0; t < nparts; t++)
		if (t == 0 || !started[t]) {
			parts[t].may_wait = may_wait;
			score_part(&parts[t]);
		}
	for (int t = 1; t < nparts; t++)
		if (started[t])
			pthread_join(threads[t], NULL);
	/* The matches of each part follow those of the one before, in the
	 * order's order. */
	for (int t = 0; t < nparts; t++) {
		gave_way = gave_way || parts[t].gave_way;
		for (int k = 0; k < parts[t].n; k++)
			keys[n + k] = keys[parts[t].from + k];
		n += parts[t].n;
	}
	return gave_way ? -1 : n;
}
