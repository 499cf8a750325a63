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

void *__wrap_malloc(size_t size)
{
	void *p;

	if (heap_armed && (++heap.attempts == heap_fail_at || size > HEAP_CAP))
		return nullptr;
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

void heap_arm(size_t fail_at)
{
	heap = heap_stats{0, 0, 0};
	heap_fail_at = fail_at;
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

/* The memory file behind every vast string: made once, kept open. */
const size_t VAST_PIECE = 4u << 20;

int vast_file()
{
	static int fd = -1;

	if (fd < 0) {
		static char buf[64 << 10];

		fd = memfd_create("vast", 0);
		if (fd < 0)
			abort();
		memset(buf, 'a', sizeof(buf));
		for (size_t off = 0; off < VAST_PIECE; off += sizeof(buf))
			if (pwrite(fd, buf, sizeof(buf), (off_t)off) != (ssize_t)sizeof(buf))
				abort();
	}
	return fd;
}

}

vast::vast(size_t len)
{
	size_t page = (size_t)sysconf(_SC_PAGESIZE);
	int fd = vast_file();

	span = (len + 1 + VAST_PIECE - 1) / VAST_PIECE * VAST_PIECE;
	/* One range for the string and the unmapped page after it, reserved
	 * first so that the pieces land side by side. */
	base = (char *)mmap(nullptr, span + page, PROT_NONE,
			    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (base == MAP_FAILED)
		abort();
	for (size_t off = 0; off < span; off += VAST_PIECE)
		if (mmap(base + off, VAST_PIECE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
			 0) == MAP_FAILED)
			abort();
	s = base + span - (len + 1);
	s[len] = '\0';
}

vast::~vast()
{
	munmap(base, span + (size_t)sysconf(_SC_PAGESIZE));
}

void vast::read_only()
{
	if (mprotect(base, span, PROT_READ))
		abort();
}
