#include <errno.h>
#include <unistd.h>
#include "menu.h"
#include "my.h"

namespace {

/* The picked words go out in writes of at most block bytes, through a
 * buffer of that size: small words are gathered, a large word is written
 * from where it lies. A write that fails stops it: a result cut short
 * must not pass for a choice. */
struct writer {
	char buf[65536];
	size_t have;
	size_t room;
	size_t block;
};

int write_all(const char *s, size_t n, size_t block)
{
	while (n > 0) {
		ssize_t w = write(1, s, n < block ? n : block);

		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return -1;
		s += w;
		n -= (size_t)w;
	}
	return 0;
}

int flush(writer *out)
{
	int result = write_all(out->buf, out->have, out->block);

	out->have = 0;
	return result;
}

int put(writer *out, const char *s, size_t n)
{
	if (out->have + n > out->room && flush(out) < 0)
		return -1;
	if (n >= out->room)
		return write_all(s, n, out->block);
	for (size_t i = 0; i < n; i++)
		out->buf[out->have++] = s[i];
	return 0;
}

}

int put_picked_by(char after, const char *last, size_t block)
{
	static writer out;

	out.have = 0;
	out.block = block < 1 ? 1 : block;
	out.room = out.block < sizeof out.buf ? out.block : sizeof out.buf;
	for (int i = 0; i < gl_env.count; i++) {
		const menu_element *e = &gl_env.elements[i];

		if (e->selected && (put(&out, e->text, (size_t)e->length) < 0 ||
				    put(&out, &after, 1) < 0))
			return -1;
	}
	if (put(&out, last, (size_t)my_strlen(last)) < 0)
		return -1;
	return flush(&out);
}

int put_picked(char after, const char *last)
{
	return put_picked_by(after, last, 1);
}
