#ifndef TESTS_LIB_HARNESS_H
#define TESTS_LIB_HARNESS_H

#include <cstddef>
#include <functional>
#include <string>

/* What a call wrote to descriptor 1, and in how many write calls. */
struct captured {
	std::string out;
	size_t writes;
	size_t multi_byte_writes;
};

captured capture(const std::function<void()> &fn);

/* Checks that fn writes exactly `expected`, byte for byte, one write per
 * byte. */
void expect_output(const std::function<void()> &fn, const std::string &expected);

/* Every block the library allocates comes back filled with this byte, so
 * a missing terminator shows as a wrong string rather than a lucky 0. */
const unsigned char FILL = 0xA5;

/* Heap accounting of the library's own malloc and free calls, active only
 * between heap_arm and heap_disarm. */
struct heap_stats {
	size_t attempts;
	size_t granted;
	size_t freed;
};

/* fail_at = k makes the k-th malloc after arming return NULL; 0 fails
 * none. While armed, a request above HEAP_CAP fails too: no test needs
 * such a block, and a routine that asks for one by mistake then fails its
 * test instead of taking the machine's memory. */
const size_t HEAP_CAP = 64u << 20;
void heap_arm(size_t fail_at);
heap_stats heap_disarm();

/* A readable page with an unmapped page on each side: bytes placed against
 * either edge show any read past them as a fault. */
class guarded {
public:
	guarded();
	~guarded();
	guarded(const guarded &) = delete;
	guarded &operator=(const guarded &) = delete;

	/* Copies the bytes so that the last one is the page's last byte. */
	char *at_end(const std::string &bytes);
	/* Copies the bytes so that the first one is the page's first byte. */
	char *at_start(const std::string &bytes);
	size_t size() const
	{
		return page;
	}

private:
	size_t page;
	char *base;
};

/* A string longer than an int can count, made without the memory: one
 * memory file of a few megabytes, filled with 'a', mapped over and over
 * into one reserved range. The string is len bytes of 'a' and its NUL,
 * which is the last byte of a page whose next page is not mapped, so a
 * read past it faults. The mapping is private: a byte set in the string
 * costs one page of memory. Scanning a few GiB of it takes a fraction of a
 * second, since every page is the same few megabytes of memory. (The
 * resident size counts each mapping of the file anew; what the system
 * gives is the file's 4 MiB and the page tables, 2 MiB per GiB read.) */
class vast {
public:
	explicit vast(size_t len);
	~vast();
	vast(const vast &) = delete;
	vast &operator=(const vast &) = delete;

	char *str() const
	{
		return s;
	}
	void set(size_t pos, char c)
	{
		s[pos] = c;
	}
	/* From here on a write into the string faults. */
	void read_only();

private:
	char *base;
	size_t span;
	char *s;
};

#endif
