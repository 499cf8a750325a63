#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include "program.h"

const char **gl_header;
int gl_header_count;

namespace {

/*
 * The texts made of fields live as long as their elements, which is
 * to the end: they are put one after the other in blocks that are never
 * given back, so that a million words cost no million allocations.
 */
const size_t block_size = 1 << 20;
char *block;
size_t block_left;

char *store(size_t size)
{
	char *at;

	if (size > block_size / 4)
		return (char *)malloc(size);
	if (size > block_left) {
		block = (char *)malloc(block_size);
		if (!block) {
			block_left = 0;
			return NULL;
		}
		block_left = block_size;
	}
	at = block;
	block += size;
	block_left -= size;
	return at;
}

/* The texts of the elements, by index: what the search looks at, and
 * what is drawn; NULL while the options ask for the whole word. */
const char **searched;
const char **drawn;
int room;

bool blank(char c)
{
	return c == ' ' || c == '\t';
}

/* The places of the fields of a text: field k is the bytes from
 * start[k] up to end[k], the blanks before it included when there is no
 * delimiter. */
struct cut {
	const char **start;
	const char **end;
	int count;
	int room;
};

bool add_field(cut *c, const char *from, const char *to)
{
	if (c->count == c->room) {
		int more = c->room ? 2 * c->room : 16;
		const char **s = (const char **)realloc(c->start,
							 sizeof *s * (size_t)more);

		if (!s)
			return false;
		c->start = s;
		s = (const char **)realloc(c->end, sizeof *s * (size_t)more);
		if (!s)
			return false;
		c->end = s;
		c->room = more;
	}
	c->start[c->count] = from;
	c->end[c->count] = to;
	c->count++;
	return true;
}

/* Finds the fields of text; false when memory runs out. */
bool cut_fields(cut *c, const char *text)
{
	const char *d = gl_options.delimiter;
	size_t dl = d ? strlen(d) : 0;
	const char *p = text;

	c->count = 0;
	if (d) {
		const char *at;

		while ((at = strstr(p, d)) != NULL) {
			if (!add_field(c, p, at))
				return false;
			p = at + dl;
		}
		return add_field(c, p, p + strlen(p));
	}
	/* Blanks at the end of the text begin no field. */
	while (*p) {
		const char *from = p;

		while (blank(*p))
			p++;
		if (!*p)
			break;
		while (*p && !blank(*p))
			p++;
		if (!add_field(c, from, p))
			return false;
	}
	return true;
}

/* Field k of a count counted from 1 or, below 0, from the end. */
int field_index(int k, int count)
{
	return k < 0 ? count + 1 + k : k;
}

}

menu_fields *fields_parse(const char *list)
{
	menu_fields *f = (menu_fields *)malloc(sizeof *f);
	const char *p = list;

	if (!f) {
		errno = ENOMEM;
		return NULL;
	}
	f->count = 0;
	for (const char *q = list; *q; q++)
		f->count += *q == ',';
	f->count++;
	f->ranges = (menu_range *)malloc(sizeof *f->ranges * (size_t)f->count);
	if (!f->ranges) {
		free(f);
		errno = ENOMEM;
		return NULL;
	}
	for (int r = 0; r < f->count; r++) {
		menu_range *range = &f->ranges[r];
		int *ends[2] = {&range->first, &range->last};
		bool dots = false;

		range->first = range->last = 0;
		for (int e = 0; e < 2; e++) {
			long n;
			char *after;

			if ((*p >= '0' && *p <= '9') || *p == '-') {
				n = strtol(p, &after, 10);
				/* A field number is never 0 and fits an int;
				 * "-+1" or "- 1" is no field number. */
				if (after == p || p[*p == '-'] < '1' ||
				    p[*p == '-'] > '9' || n > INT_MAX ||
				    n < -INT_MAX)
					break;
				*ends[e] = (int)n;
				p = after;
			}
			if (e == 0) {
				if (strncmp(p, "..", 2) != 0)
					break;
				dots = true;
				p += 2;
			}
		}
		/* One number alone is a range of one field. */
		if (!dots && range->first != 0)
			range->last = range->first;
		if ((!dots && range->first == 0) || (*p && *p != ',')) {
			free(f->ranges);
			free(f);
			return NULL;
		}
		if (*p == ',')
			p++;
	}
	return f;
}

namespace {

/* Joins the fields of c that list names, in the order it names them,
 * into out (not NUL-terminated), or only counts them when out is NULL;
 * returns their size. */
size_t join(const cut *c, const menu_fields *list, char *out)
{
	const char *d = gl_options.delimiter;
	size_t dl = d ? strlen(d) : 0;
	size_t size = 0;
	bool any = false;

	for (int r = 0; r < list->count; r++) {
		const menu_range *range = &list->ranges[r];
		int first = range->first ? field_index(range->first, c->count) : 1;
		int last = range->last ? field_index(range->last, c->count)
				       : c->count;

		if (first < 1)
			first = 1;
		if (last > c->count)
			last = c->count;
		for (int k = first - 1; k < last; k++) {
			size_t n = (size_t)(c->end[k] - c->start[k]);

			/* Between two fields, even empty ones. */
			if (any && dl) {
				if (out)
					memcpy(out + size, d, dl);
				size += dl;
			}
			if (out)
				memcpy(out + size, c->start[k], n);
			size += n;
			any = true;
		}
	}
	return size;
}

}

const char *fields_of(const char *text, const menu_fields *list)
{
	static cut c;
	size_t size;
	char *joined;

	if (!cut_fields(&c, text))
		return NULL;
	size = join(&c, list, NULL);
	joined = store(size + 1);
	if (!joined) {
		errno = ENOMEM;
		return NULL;
	}
	join(&c, list, joined);
	joined[size] = '\0';
	return joined;
}

namespace {

/* Makes room in *texts for the texts of more elements. */
bool grow(const char ***texts, int more)
{
	const char **grown = (const char **)realloc(*texts, sizeof **texts *
							     (size_t)more);

	if (!grown)
		return false;
	*texts = grown;
	return true;
}

}

int fields_take(int from)
{
	if (!gl_options.nth && !gl_options.with_nth)
		return 0;
	if (gl_env.count > room) {
		int more = room ? room : 8192;

		while (more < gl_env.count)
			more = more > INT_MAX / 2 ? INT_MAX : 2 * more;
		if ((gl_options.nth && !grow(&searched, more)) ||
		    (gl_options.with_nth && !grow(&drawn, more))) {
			errno = ENOMEM;
			return -1;
		}
		room = more;
	}
	for (int i = from; i < gl_env.count; i++) {
		menu_element *e = &gl_env.elements[i];

		if (gl_options.nth) {
			const char *text = fields_of(e->text, gl_options.nth);

			if (!text)
				return -1;
			/* The blanks kept before a field align it when drawn;
			 * the search looks at its text, so that "^term" finds
			 * the field that term starts. */
			while (blank(*text))
				text++;
			searched[i] = text;
		}
		if (gl_options.with_nth) {
			drawn[i] = fields_of(e->text, gl_options.with_nth);
			if (!drawn[i])
				return -1;
			e->width = word_width(drawn[i]);
		}
	}
	return 0;
}

const char *search_text(int i)
{
	return searched ? searched[i] : gl_env.elements[i].text;
}

const char *shown_text(int i)
{
	return drawn ? drawn[i] : gl_env.elements[i].text;
}
