#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

/* The test binary is linked with --wrap for these three: the library's
 * calls land here, everything else in the binary still reaches libc. */
extern "C" {
void *__real_malloc(size_t size);
void __real_free(void *ptr);
ssize_t __real_write(int fd, const void *buf, size_t count);

void *__wrap_malloc(size_t size);
void __wrap_free(void *ptr);
ssize_t __wrap_write(int fd, const void *buf, size_t count);
}

namespace {
bool heap_armed;
size_t heap_fail_at;
heap_stats heap;

bool write_counting;
size_t writes;
size_t multi_byte_writes;
}

namespace {
bool heap_big_blocks;
void *big_block(size_t size);
bool free_big_block(void *p);
}

void *__wrap_malloc(size_t size)
{
	void *p;

	if (heap_armed) {
		if (size > heap.largest)
			heap.largest = size;
		if (++heap.attempts == heap_fail_at)
			return nullptr;
		if (size > HEAP_CAP) {
			if (!heap_big_blocks)
				return nullptr;
			p = big_block(size);
			if (p)
				heap.granted++;
			return p;
		}
	}
	p = __real_malloc(size);
	if (p) {
		memset(p, FILL, size);
		if (heap_armed)
			heap.granted++;
	}
	return p;
}

void __wrap_free(void *ptr)
{
	if (heap_armed && ptr)
		heap.freed++;
	if (!free_big_block(ptr))
		__real_free(ptr);
}

ssize_t __wrap_write(int fd, const void *buf, size_t count)
{
	if (write_counting && fd == 1) {
		writes++;
		if (count != 1)
			multi_byte_writes++;
	}
	return __real_write(fd, buf, count);
}

void heap_arm(size_t fail_at, bool big_blocks)
{
	heap = heap_stats{0, 0, 0, 0};
	heap_fail_at = fail_at;
	heap_big_blocks = big_blocks;
	heap_armed = true;
}

heap_stats heap_disarm()
{
	heap_armed = false;
	return heap;
}

captured capture(const std::function<void()> &fn)
{
	captured c{"", 0, 0};
	FILE *tmp = tmpfile();
	int saved;
	char buf[4096];
	ssize_t n;

	if (!tmp) {
		ADD_FAILURE() << "tmpfile failed";
		return c;
	}
	fflush(stdout);
	saved = dup(1);
	dup2(fileno(tmp), 1);
	writes = multi_byte_writes = 0;
	write_counting = true;
	fn();
	write_counting = false;
	c.writes = writes;
	c.multi_byte_writes = multi_byte_writes;
	dup2(saved, 1);
	close(saved);
	lseek(fileno(tmp), 0, SEEK_SET);
	while ((n = read(fileno(tmp), buf, sizeof(buf))) > 0)
		c.out.append(buf, (size_t)n);
	fclose(tmp);
	return c;
}

void expect_output(const std::function<void()> &fn, const std::string &expected)
{
	captured c = capture(fn);

	EXPECT_EQ(c.out, expected);
	EXPECT_EQ(c.writes, c.out.size());
	EXPECT_EQ(c.multi_byte_writes, 0u);
}

guarded::guarded()
{
	page = (size_t)sysconf(_SC_PAGESIZE);
	base = (char *)mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE,
			    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (base == MAP_FAILED)
		abort();
	if (mprotect(base, page, PROT_NONE) || mprotect(base + 2 * page, page, PROT_NONE))
		abort();
	memset(base + page, 'g', page);
}

guarded::~guarded()
{
	munmap(base, 3 * page);
}

char *guarded::at_end(const std::string &bytes)
{
	char *p = base + 2 * page - bytes.size();

	memcpy(p, bytes.data(), bytes.size());
	return p;
}

char *guarded::at_start(const std::string &bytes)
{
	memcpy(base + page, bytes.data(), bytes.size());
	return base + page;
}

namespace {

const size_t VAST_PIECE = 4u << 20;

size_t page_size()
{
	return (size_t)sysconf(_SC_PAGESIZE);
}

/* A memory file of VAST_PIECE bytes of c; -1 when the system refuses. */
int piece_file(char c)
{
	static char buf[64 << 10];
	int fd = memfd_create("vast", 0);

	if (fd < 0)
		return -1;
	memset(buf, c, sizeof(buf));
	for (size_t off = 0; off < VAST_PIECE; off += sizeof(buf))
		if (pwrite(fd, buf, sizeof(buf), (off_t)off) != (ssize_t)sizeof(buf)) {
			close(fd);
			return -1;
		}
	return fd;
}

/* The memory file behind every read-only vast string: made once, kept
 * open. */
int vast_file()
{
	static int fd = piece_file('a');

	return fd;
}

/* span bytes (a multiple of VAST_PIECE) of the file fd, mapped over and
 * over, shared or private, into one reserved range with an unmapped page
 * after it; the last page is always private. NULL when the system
 * refuses; nothing is left mapped then. */
char *map_repeated(int fd, size_t span, bool shared)
{
	size_t page = page_size();
	char *base;

	if (fd < 0)
		return nullptr;
	/* Reserved first, so that the pieces land side by side. */
	base = (char *)mmap(nullptr, span + page, PROT_NONE,
			    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (base == MAP_FAILED)
		return nullptr;
	for (size_t off = 0; off < span; off += VAST_PIECE)
		if (mmap(base + off, VAST_PIECE, PROT_READ | PROT_WRITE,
			 (shared ? MAP_SHARED : MAP_PRIVATE) | MAP_FIXED, fd, 0) == MAP_FAILED) {
			munmap(base, span + page);
			return nullptr;
		}
	if (shared && mmap(base + span - page, page, PROT_READ | PROT_WRITE,
			   MAP_PRIVATE | MAP_FIXED, fd, (off_t)(VAST_PIECE - page)) == MAP_FAILED) {
		munmap(base, span + page);
		return nullptr;
	}
	return base;
}

size_t pieces_for(size_t bytes)
{
	return (bytes + VAST_PIECE - 1) / VAST_PIECE * VAST_PIECE;
}

/* The big blocks given and not yet freed: where each starts and the range
 * that holds it. */
struct big {
	char *p;
	char *base;
	size_t span;
};
big bigs[4];

void *big_block(size_t size)
{
	int fd = piece_file((char)FILL);
	size_t span = pieces_for(size);
	char *base = map_repeated(fd, span, true);

	if (fd >= 0)
		close(fd);
	if (!base)
		return nullptr;
	for (big &b : bigs)
		if (!b.p) {
			b = big{base + span - size, base, span + page_size()};
			return b.p;
		}
	munmap(base, span + page_size());
	return nullptr;
}

bool free_big_block(void *p)
{
	for (big &b : bigs)
		if (p && b.p == p) {
			munmap(b.base, b.span);
			b = big{nullptr, nullptr, 0};
			return true;
		}
	return false;
}

}

vast::vast(size_t len, bool writable) : len(len), s(nullptr)
{
	int fd = writable ? piece_file('a') : vast_file();

	span = pieces_for(len + 1);
	base = map_repeated(fd, span, writable);
	if (writable && fd >= 0)
		close(fd);
	if (!base)
		return;
	s = base + span - (len + 1);
	s[len] = '\0';
}

vast::~vast()
{
	if (base)
		munmap(base, span + page_size());
}

void vast::read_only()
{
	if (base && mprotect(base, span, PROT_READ))
		abort();
}
