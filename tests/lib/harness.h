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
	size_t largest; /* the largest size asked for */
};

/* fail_at = k makes the k-th malloc after arming return NULL; 0 fails
 * none. While armed, a request above HEAP_CAP fails too, so that a routine
 * that asks for a huge block by mistake fails its test instead of taking
 * the machine's memory; unless big_blocks is set, when it gets a block of
 * the kind a vast string is made of (see vast): written bytes land on the
 * same few megabytes over and over, so that a block of 2 GiB can be filled
 * in a fraction of a second without the memory. Only its last page holds
 * what was written there alone, and a write past its end faults. The
 * largest request is kept, to show what a routine asked for. */
const size_t HEAP_CAP = 64u << 20;
void heap_arm(size_t fail_at, bool big_blocks = false);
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
 * gives is the file's 4 MiB and the page tables, 2 MiB per GiB read.)
 *
 * A writable vast string is made of a file of its own, mapped shared, so
 * that writing all of it costs no memory either: every write lands in the
 * file, and so at every place that maps the same bytes of it. Only its
 * last page is its own, as a block of big_blocks is (see heap_arm).
 *
 * Where the system refuses the mapping, str() is NULL: VAST_OR_SKIP. */
class vast {
public:
	explicit vast(size_t len, bool writable = false);
	~vast();
	vast(const vast &) = delete;
	vast &operator=(const vast &) = delete;

	char *str() const
	{
		return s;
	}
	size_t length() const
	{
		return len;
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
	size_t len;
	char *s;
};

/* Ends the test, reported skipped with the reason, when the system has
 * refused the mapping that vast v needs. */
#define VAST_OR_SKIP(v)                                                              \
	do {                                                                         \
		if (!(v).str())                                                      \
			GTEST_SKIP() << "the system refused to map a string of "     \
				     << (v).length() << " bytes";                    \
	} while (0)

#endif
