#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "program.h"

int gl_input = -1;

namespace {

/* Keys and drawing move to the controlling terminal: standard input
 * carries the words, or belongs to the caller's pipeline. */
bool use_controlling_terminal(void)
{
	int tty = open("/dev/tty", O_RDWR | O_NOCTTY);

	if (tty < 0)
		return false;
	if (tty != 0) {
		if (dup2(tty, 0) != 0) {
			close(tty);
			return false;
		}
		close(tty);
	}
	return true;
}

/*
 * The words are read into chunks that never move, since the elements
 * point into them: a chunk is filled by reads, its whole lines become
 * elements as they come, and a line cut by the chunk's end starts the
 * next chunk. Only the bytes read cost memory, so the input costs its
 * own size and the elements 32 bytes a word.
 */
const size_t chunk_size = 1 << 20;
char *chunk;
size_t room;
size_t have;
size_t done;

bool new_chunk(void)
{
	size_t rest = have - done;
	size_t size = chunk_size;
	char *next;

	/* A line longer than a chunk gets a chunk as large as it takes. */
	while (size < 2 * rest + 2)
		size *= 2;
	next = (char *)malloc(size);
	if (!next)
		return false;
	if (rest)
		memcpy(next, chunk + done, rest);
	/* A chunk that gave no word holds nothing the elements need. */
	if (chunk && done == 0)
		free(chunk);
	chunk = next;
	room = size;
	have = rest;
	done = 0;
	return true;
}

/* Makes elements of the whole lines read, or of all of the rest. */
int make_words(bool all)
{
	size_t end = have;
	int made;

	if (!all) {
		while (end > done && chunk[end - 1] != '\n')
			end--;
	}
	if (end == done)
		return 0;
	made = add_lines(chunk + done, end - done);
	if (made < 0) {
		errno = ENOMEM;
		return -1;
	}
	done = end;
	return made;
}

}

int take_more_words(void)
{
	ssize_t n;
	int made;

	if (gl_input < 0)
		return 0;
	/* One byte stays free for the NUL of a last line without a line
	 * end. */
	if (room - have < 2 && !new_chunk())
		return -1;
	do
		n = read(gl_input, chunk + have, room - have - 1);
	while (n < 0 && errno == EINTR);
	if (n < 0)
		return -1;
	if (n > 0) {
		have += (size_t)n;
		return make_words(false);
	}
	made = make_words(true);
	close(gl_input);
	gl_input = -1;
	return made;
}

void fail_words(void)
{
	put_text(2, errno == ENOMEM ? "menu: out of memory\n"
			    : "menu: cannot read the words\n");
}

int fill_screen_words(int want)
{
	long long start = now_ms();

	while (gl_input >= 0 && gl_env.count < want) {
		struct pollfd in = {gl_input, POLLIN, 0};
		long long waited = now_ms() - start;

		if (waited >= MENU_FIRST_SCREEN_WAIT_MS)
			break;
		if (poll(&in, 1, (int)(MENU_FIRST_SCREEN_WAIT_MS - waited)) == 0)
			break;
		if (take_more_words() < 0)
			return -1;
	}
	return 0;
}

int take_words(int count, char **words)
{
	bool from_terminal = isatty(0);

	if (count > 0) {
		setup_elements(count, words);
		if (!gl_env.elements) {
			put_text(2, "menu: out of memory\n");
			return 1;
		}
	} else if (!from_terminal) {
		gl_input = fcntl(0, F_DUPFD_CLOEXEC, 3);
		if (gl_input < 0 || !new_chunk()) {
			fail_words();
			return 1;
		}
		/* The first word decides whether there is a menu at all; the
		 * rest comes while the menu is on the screen. */
		while (gl_input >= 0 && gl_env.count == 0)
			if (take_more_words() < 0) {
				fail_words();
				return 1;
			}
	}
	/* Nothing given at all is a mistake in the command; an input that
	 * holds no word is not, and is told in one line. */
	if (gl_env.count == 0 && count == 0 && from_terminal) {
		usage(2);
		return 2;
	}
	if (gl_env.count == 0) {
		put_text(2, "menu: no word to choose from\n");
		return 1;
	}
	/* A filter needs no terminal: it may run where there is none. */
	if (!from_terminal && !gl_options.filter && !use_controlling_terminal()) {
		put_text(2, "menu: no controlling terminal\n");
		return 1;
	}
	return -1;
}
