#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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
 * own size and the elements 32 bytes a word; a chunk that no element
 * points into is given back.
 */
const size_t chunk_size = 1 << 20;
char *chunk;
size_t room;
size_t have;
size_t done;
bool chunk_has_words;

bool new_chunk(void)
{
	size_t rest = have - done;
	size_t size = chunk_size;
	char *next;

	/* A word longer than an int can count is refused before it takes
	 * more memory. */
	if (rest > INT_MAX) {
		errno = EOVERFLOW;
		return false;
	}
	/* A line longer than a chunk gets a chunk twice as large as it is
	 * so far: its bytes are copied a bounded number of times each. */
	while (size < 2 * rest + 2)
		size *= 2;
	next = (char *)malloc(size);
	if (!next) {
		errno = ENOMEM;
		return false;
	}
	if (rest)
		memcpy(next, chunk + done, rest);
	if (!chunk_has_words)
		free(chunk);
	chunk = next;
	chunk_has_words = false;
	room = size;
	have = rest;
	done = 0;
	return true;
}

/* Adds a header line to gl_header: its text as drawn. */
bool add_header(const char *line)
{
	const char **more = (const char **)realloc(
		gl_header, sizeof *more * (size_t)(gl_header_count + 1));

	if (!more) {
		errno = ENOMEM;
		return false;
	}
	gl_header = more;
	if (gl_options.with_nth) {
		line = fields_of(line, gl_options.with_nth);
		if (!line)
			return false;
	}
	gl_header[gl_header_count++] = line;
	return true;
}

/* The first lines are the header's (--header-lines), as far as they are
 * whole, or all of the rest. */
bool take_header(bool all)
{
	while (gl_header_count < gl_options.header_lines && done < have) {
		char *line = chunk + done;
		char *end = (char *)memchr(line, gl_options.input_end,
					   have - done);

		if (!end && !all)
			return true;
		/* The byte kept free after the bytes read ends a last line
		 * without its line end. */
		if (!end)
			end = chunk + have;
		*end = '\0';
		chunk_has_words = true;
		done = (size_t)(end - chunk) + (end < chunk + have);
		if (!add_header(line))
			return false;
	}
	return true;
}

/* Makes elements of the whole lines read, or of all of the rest; only
 * the bytes from fresh on are new, so only they are searched for the
 * last line end, and a long line costs no more than its bytes. */
int make_words(bool all, size_t fresh)
{
	size_t end = have;
	int made;

	if (!take_header(all))
		return -1;
	if (fresh < done)
		fresh = done;
	if (!all) {
		char *last = fresh < have ? (char *)memrchr(chunk + fresh,
							   gl_options.input_end,
							   have - fresh)
					  : NULL;

		end = last ? (size_t)(last - chunk) + 1 : done;
	}
	if (end == done)
		return 0;
	made = add_words(chunk + done, end - done, gl_options.input_end);
	if (made < 0 || fields_take(gl_env.count - made) < 0)
		return -1;
	if (made > 0)
		chunk_has_words = true;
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
		return make_words(false, have - (size_t)n);
	}
	made = make_words(true, have);
	close(gl_input);
	gl_input = -1;
	if (made >= 0 && !chunk_has_words) {
		free(chunk);
		chunk = NULL;
		room = have = done = 0;
	}
	return made;
}

void fail_words(void)
{
	if (errno == ENOMEM)
		put_text(2, "menu: out of memory\n");
	else if (errno == EOVERFLOW)
		put_text(2, "menu: a word is longer than 2147483647 bytes\n");
	else
		put_text(2, "menu: cannot read the words\n");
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
	int status;

	if (count > 0) {
		int header = count < gl_options.header_lines
				     ? count
				     : gl_options.header_lines;

		for (int k = 0; k < header; k++)
			if (!add_header(words[k])) {
				fail_words();
				return 1;
			}
		if (count > header) {
			setup_elements(count - header, words + header);
			if (!gl_env.elements || fields_take(0) < 0) {
				put_text(2, "menu: out of memory\n");
				return 1;
			}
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
	/* A filter needs no terminal: it may run where there is none; nor
	 * does a pick that the starting search makes. */
	if (gl_options.filter)
		return -1;
	status = pick_at_once();
	if (status >= 0)
		return status;
	if (!from_terminal && !use_controlling_terminal()) {
		put_text(2, "menu: no controlling terminal\n");
		return 1;
	}
	return -1;
}
