#ifndef FUZZ_PLACE_H
#define FUZZ_PLACE_H

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

/*
 * The string routines read whole aligned blocks, so where a string lies
 * matters as much as what it holds. A placement byte from the input puts
 * the bytes either at an offset of 0 to 63 from a page's start (bit 6
 * clear) or against the end of a page that an unmapped page follows (bit 6
 * set), so that any read past the last byte faults. Each of a few slots is
 * a page of its own, for routines that take several strings.
 */
static const unsigned PLACE_AT_END = 0x40;

static char *place_page(int slot)
{
	static char *pages[4];
	size_t page = (size_t)sysconf(_SC_PAGESIZE);

	if (!pages[slot]) {
		char *p = (char *)mmap(NULL, 2 * page, PROT_READ | PROT_WRITE,
				       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

		if (p == MAP_FAILED || mprotect(p + page, page, PROT_NONE) != 0)
			abort();
		pages[slot] = p;
	}
	return pages[slot];
}

/* Whether `size` bytes fit in a slot with any placement. */
static bool place_fits(size_t size)
{
	return size + 64 <= (size_t)sysconf(_SC_PAGESIZE);
}

static char *place(const std::string &bytes, unsigned how, int slot)
{
	size_t page = (size_t)sysconf(_SC_PAGESIZE);
	char *base = place_page(slot);
	char *p = (how & PLACE_AT_END) ? base + page - bytes.size() : base + (how & 63);

	/* Stale bytes around the string must not decide anything. */
	memset(base, (int)(how >> 7) * 0xff, page);
	memcpy(p, bytes.data(), bytes.size());
	return p;
}

#endif
