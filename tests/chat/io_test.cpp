#include <gtest/gtest.h>

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server.h"

/*
 * The test binary is linked with --wrap for write and accept: the server's
 * routines under test call these stand-ins, which play out a script of
 * results (a count of bytes taken, or an error), then behave.
 */
extern "C" {
ssize_t __real_write(int fd, const void *buf, size_t count);
ssize_t __wrap_write(int fd, const void *buf, size_t count);
int __wrap_accept(int fd, struct sockaddr *addr, socklen_t *len);
}

namespace {

/* One scripted result: take at most `take` bytes, or fail with `err`. */
struct step {
	int err;
	size_t take;
};

std::vector<step> write_script;
std::string written;
int write_calls;

std::vector<int> accept_script;	/* errno of each failure, in order */
int accept_calls;
const int ACCEPTED = 42;

}

ssize_t __wrap_write(int fd, const void *buf, size_t count)
{
	if (fd != 1)
		return __real_write(fd, buf, count);
	write_calls++;
	if ((size_t)write_calls <= write_script.size()) {
		const step &s = write_script[(size_t)write_calls - 1];

		if (s.err) {
			errno = s.err;
			return -1;
		}
		if (count > s.take)
			count = s.take;
	}
	written.append((const char *)buf, count);
	return (ssize_t)count;
}

int __wrap_accept(int fd, struct sockaddr *addr, socklen_t *len)
{
	(void)fd;
	(void)addr;
	(void)len;
	accept_calls++;
	if ((size_t)accept_calls <= accept_script.size()) {
		errno = accept_script[(size_t)accept_calls - 1];
		return -1;
	}
	return ACCEPTED;
}

namespace {

struct put_case {
	const char *title;
	std::vector<step> script;
	int result;
	const char *written;	/* what reached descriptor 1 */
	int calls;
};

/* A line must reach the log whole however the system takes it, and a log
 * that takes nothing must be reported, not retried for ever. */
const put_case put_cases[] = {
	{ "OneWrite", {}, 0, "hello, world\n", 1 },
	{ "PartsAreWrittenOnUntilWhole", { { 0, 5 }, { 0, 1 }, { 0, 3 } }, 0,
	  "hello, world\n", 4 },
	{ "InterruptedWriteIsRetried", { { EINTR, 0 }, { 0, 4 } }, 0,
	  "hello, world\n", 3 },
	{ "FailureAfterPartIsReported", { { 0, 6 }, { ENOSPC, 0 } }, -1,
	  "hello,", 2 },
	{ "FullDeviceIsReported", { { ENOSPC, 0 } }, -1, "", 1 },
	{ "WriteOfNothingIsReported", { { 0, 0 } }, -1, "", 1 },
};

void PrintTo(const put_case &c, std::ostream *os)
{
	*os << c.title;
}

struct PutBytes : ::testing::TestWithParam<put_case> {
};

TEST_P(PutBytes, WholeOrReported)
{
	const put_case &c = GetParam();
	const std::string line = "hello, world\n";

	write_script = c.script;
	written.clear();
	write_calls = 0;
	int r = put_bytes(line.data(), (int)line.size());
	write_script.clear();
	EXPECT_EQ(r, c.result);
	EXPECT_EQ(written, c.written);
	EXPECT_EQ(write_calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
	Script, PutBytes, ::testing::ValuesIn(put_cases),
	[](const ::testing::TestParamInfo<put_case> &info) {
		return std::string(info.param.title);
	});

struct accept_case {
	const char *title;
	std::vector<int> script;
	int result;
	int err;
	int calls;
};

/* No peer can stop the listener by giving up on its connection before it
 * is accepted; a failure of the listener's own is reported. */
const accept_case accept_cases[] = {
	{ "AbortedOnceIsRetried", { ECONNABORTED }, ACCEPTED, 0, 2 },
	{ "InterruptedIsRetried", { EINTR, ECONNABORTED, EINTR }, ACCEPTED, 0,
	  4 },
	{ "OtherFailureIsReported", { ECONNABORTED, EMFILE }, -1, EMFILE, 2 },
};

void PrintTo(const accept_case &c, std::ostream *os)
{
	*os << c.title;
}

struct AcceptConnection : ::testing::TestWithParam<accept_case> {
};

TEST_P(AcceptConnection, RetriesOnlyWhatPeersCause)
{
	const accept_case &c = GetParam();

	accept_script = c.script;
	accept_calls = 0;
	errno = 0;
	int r = accept_connection(3);
	int err = errno;
	EXPECT_EQ(r, c.result);
	if (c.err) {
		EXPECT_EQ(err, c.err);
	}
	EXPECT_EQ(accept_calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
	Script, AcceptConnection, ::testing::ValuesIn(accept_cases),
	[](const ::testing::TestParamInfo<accept_case> &info) {
		return std::string(info.param.title);
	});

}
