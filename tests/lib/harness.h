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
 * none. */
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

#endif
