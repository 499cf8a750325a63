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
std::vector<size_t> write_sizes;	/* bytes each write took */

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
	write_sizes.push_back(count);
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

/* Lines of the given lengths, line end included, each of one letter. */
std::string lines_of(const std::vector<size_t> &lengths)
{
	std::string out;
	char c = 'a';

	for (size_t n : lengths) {
		out += std::string(n - 1, c) + "\n";
		c = c == 'z' ? 'a' : (char)(c + 1);
	}
	return out;
}

struct lines_case {
	const char *title;
	std::vector<size_t> lines;	/* the entry's lines, by length */
	std::vector<step> script;
	std::vector<size_t> writes;	/* what each write takes */
};

/* A pipe takes a write whole only up to 4,096 bytes: an entry longer than
 * that goes out in writes of whole lines, each at most that long. */
const lines_case lines_cases[] = {
	{ "ShortEntryIsOneWrite", { 20, 30 }, {}, { 50 } },
	{ "EntryOfExactly4096IsOneWrite", { 4000, 96 }, {}, { 4096 } },
	{ "OneByteMoreSplitsAtTheLastLineEnd", { 4000, 97 }, {}, { 4000, 97 } },
	{ "LongEntryInWholeLines", { 1000, 1000, 1000, 1000, 1000, 1000, 1000,
				     1000, 1000, 1000 },
	  {}, { 4000, 4000, 2000 } },
	/* The longest entry of the log: a name of 255 escapes, each shown
	 * as two bytes, and a text of 256 line breaks. */
	{ "LongestEntryOf513ByteLines",
	  std::vector<size_t>(257, 513), {},
	  [] {
		  /* 257 lines: 36 writes of seven, one of the five left */
		  std::vector<size_t> w(36, 7 * 513);
		  w.push_back(5 * 513);
		  return w;
	  }() },
	{ "LineLongerThanAWriteIsCut", { 5000, 10 }, {}, { 4096, 914 } },
	{ "PartOfAWriteIsFollowedByItsRest", { 3000, 3000 },
	  { { 0, 1000 } }, { 1000, 2000, 3000 } },
};

void PrintTo(const lines_case &c, std::ostream *os)
{
	*os << c.title;
}

struct PutLines : ::testing::TestWithParam<lines_case> {
};

TEST_P(PutLines, WritesOfWholeLines)
{
	const lines_case &c = GetParam();
	const std::string entry = lines_of(c.lines);

	write_script = c.script;
	written.clear();
	write_sizes.clear();
	write_calls = 0;
	int r = put_lines(entry.data(), (int)entry.size());
	write_script.clear();
	EXPECT_EQ(r, 0);
	EXPECT_EQ(written, entry);
	EXPECT_EQ(write_sizes, c.writes);
	for (size_t n : write_sizes)
		EXPECT_LE(n, (size_t)LOG_WRITE_MAX);
}

INSTANTIATE_TEST_SUITE_P(
	Script, PutLines, ::testing::ValuesIn(lines_cases),
	[](const ::testing::TestParamInfo<lines_case> &info) {
		return std::string(info.param.title);
	});

/* A failed write ends the entry there and is reported. */
TEST(PutLinesFailure, FailureIsReported)
{
	const std::string entry = lines_of({ 3000, 3000, 3000 });

	write_script = { { 0, 3000 }, { ENOSPC, 0 } };
	written.clear();
	write_sizes.clear();
	write_calls = 0;
	EXPECT_EQ(put_lines(entry.data(), (int)entry.size()), -1);
	write_script.clear();
	EXPECT_EQ(written, entry.substr(0, 3000));
	EXPECT_EQ(write_calls, 2);
}

/* The JSON log's time: leap days of each kind of year, the last
 * millisecond of a day, of a century and of the last four-digit year. */
TEST(LineTime, Rfc3339InUtc)
{
	const struct {
		long long ms;
		const char *text;
	} cases[] = {
		{ 0, "1970-01-01T00:00:00.000Z" },
		{ 68169600000LL, "1972-02-29T00:00:00.000Z" },
		{ 951782400000LL, "2000-02-29T00:00:00.000Z" },
		{ 1709164800999LL, "2024-02-29T00:00:00.999Z" },
		{ 1797456366123LL, "2026-12-16T21:26:06.123Z" },
		{ 4102444799999LL, "2099-12-31T23:59:59.999Z" },
		{ 253402300799999LL, "9999-12-31T23:59:59.999Z" },
	};
	struct session_out out;

	for (const auto &c : cases) {
		line_start(&out, out.short_line, SESSION_SHORT_SIZE);
		line_time(&out, c.ms);
		EXPECT_EQ(std::string(out.line, (size_t)out.len), c.text) << c.ms;
	}
}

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
	{ "NetworkErrorsAreRetried",
	  { ENETDOWN, EPROTO, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH,
	    EOPNOTSUPP, ENETUNREACH },
	  ACCEPTED, 0, 9 },
	{ "NothingWaitingIsReported", { EAGAIN }, -1, EAGAIN, 1 },
	{ "ShortageIsReported", { ECONNABORTED, EMFILE }, -1, EMFILE, 2 },
	{ "OwnFaultIsReported", { EBADF }, -1, EBADF, 1 },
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
	struct sockaddr_storage peer;
	int r = accept_connection(3, &peer);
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
