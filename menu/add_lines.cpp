#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "menu.h"
#include "my.h"

namespace {

const uint64_t ones = 0x0101010101010101ull;
const uint64_t highs = 0x8080808080808080ull;

uint64_t load(const char *p)
{
	uint64_t v;

	memcpy(&v, p, sizeof v);
	return v;
}

/* The high bit of each byte of v that is 0, and of no other byte. */
uint64_t zero_bytes(uint64_t v)
{
	uint64_t low7 = ~highs;

	return ~(((v & low7) + low7) | v | low7);
}

/* Whether any byte of v is outside 0x20-0x7e: a control byte (a line end
 * among them) or one that may need a multibyte decoding. */
bool any_unplain(uint64_t v)
{
	return (((v - ones * 0x20) & ~v) | (v + ones * 0x01) | v) & highs;
}

/* The bytes that take one column each in every locale and need no
 * caret: most words are made of nothing else, and their width is their
 * length. */
bool plain(unsigned char c)
{
	return (unsigned char)(c - 0x20) < 0x5f;
}

size_t count_line_ends(const char *text, size_t size)
{
	size_t n = 0;
	size_t i = 0;

	for (; i + 8 <= size; i += 8)
		n += (size_t)__builtin_popcountll(
			zero_bytes(load(text + i) ^ ones * '\n'));
	for (; i < size; i++)
		n += text[i] == '\n';
	return n;
}

}

int add_lines(char *text, size_t size)
{
	menu_element *elements;
	char *end = text + size;
	size_t lines = count_line_ends(text, size);
	size_t count = gl_env.elements ? (size_t)gl_env.count : 0;
	size_t words = count;

	if (size > 0 && text[size - 1] != '\n')
		lines++;
	if (lines > (size_t)0x7ffffffe - count)
		return -1;
	if (lines == 0)
		return 0;
	/* Room for every line, empty ones included: the room they do not
	 * take is never touched, so it costs no memory. A large array grows
	 * by remapping its pages, without a copy. */
	size_t room = count + lines;

	/* A first array large enough to be mapped on its own: it then grows
	 * in place or by a remapping, and leaves no copies behind on the
	 * heap as a small one growing a read at a time would. */
	if (!gl_env.elements && room < 8192)
		room = 8192;
	elements = (menu_element *)realloc(gl_env.elements, sizeof *elements * room);
	if (!elements)
		return -1;
	gl_env.elements = elements;
	for (char *line = text; line < end;) {
		char *p = line;
		char *stop;

		/* Eight bytes at a time while they are all plain. */
		while (end - p >= 8 && !any_unplain(load(p)))
			p += 8;
		while (p < end && plain((unsigned char)*p))
			p++;
		stop = p;
		if (stop < end && *stop != '\n') {
			stop = (char *)memchr(stop, '\n', (size_t)(end - stop));
			if (!stop)
				stop = end;
		}
		*stop = '\0';
		/* A line that starts with a NUL byte is empty as a word. */
		if (*line) {
			menu_element *e = &elements[words++];

			e->text = line;
			e->x = 0;
			e->y = 0;
			e->selected = 0;
			if (p == stop) {
				e->length = (int)(stop - line);
				e->width = e->length > MENU_WIDTH_MAX
						   ? MENU_WIDTH_MAX + 1
						   : e->length;
			} else {
				e->length = my_strlen(line);
				e->width = word_width(line);
			}
		}
		line = stop + 1;
	}
	gl_env.count = (int)words;
	return (int)(words - count);
}
