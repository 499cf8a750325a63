/*
 * The library under memcheck, as a user runs it on a program: valgrind
 * with no suppression file finds nothing in a correct program whose
 * strings end at their heap blocks' ends, and reports a read of a freed or
 * unterminated string through any routine, at that routine. A copy of the
 * library built without valgrind's header behaves as before: its read-ahead
 * is reported, and the library's suppression file hides it.
 *
 * The programs and valgrind are named by the build (MEMCHECK_* below).
 * Skipped, with the reason, where valgrind is not installed or the build
 * is a sanitizer build, which memcheck cannot run.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

/* Why memcheck cannot run here, or "" when it can. */
std::string cannot_run()
{
	if (MEMCHECK_SANITIZED)
		return "memcheck cannot run a sanitizer build";
	if (!*MEMCHECK_VALGRIND || access(MEMCHECK_VALGRIND, X_OK) != 0)
		return "valgrind is not installed";
	return "";
}

#define SKIP_WITHOUT_MEMCHECK()                              \
	do {                                                 \
		std::string why_ = cannot_run();             \
		if (!why_.empty())                           \
			GTEST_SKIP() << why_;                \
	} while (0)

struct run_result {
	int status; /* the exit status; -1 when killed or not run */
	std::string report; /* what valgrind wrote */
};

/* Runs valgrind with args, the program's own output thrown away, for at
 * most two minutes. */
run_result memcheck(const std::vector<std::string> &args)
{
	std::vector<std::string> all = {MEMCHECK_VALGRIND, "--error-exitcode=3",
					"--log-fd=3"};
	std::vector<char *> argv;
	run_result r{-1, ""};
	int fds[2];
	pid_t pid;
	time_t deadline = time(nullptr) + 120;
	int status;
	char buf[4096];

	all.insert(all.end(), args.begin(), args.end());
	for (std::string &a : all)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	if (pipe(fds) != 0)
		return r;
	pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_RDWR);

		dup2(null, 0);
		dup2(null, 1);
		dup2(null, 2);
		dup2(fds[1], 3);
		execv(argv[0], argv.data());
		_exit(127);
	}
	close(fds[1]);
	for (;;) {
		struct pollfd p = {fds[0], POLLIN, 0};
		ssize_t n;

		if (time(nullptr) >= deadline) {
			kill(pid, SIGKILL);
			break;
		}
		if (poll(&p, 1, 1000) <= 0)
			continue;
		n = read(fds[0], buf, sizeof(buf));
		if (n <= 0)
			break;
		r.report.append(buf, (size_t)n);
	}
	close(fds[0]);
	waitpid(pid, &status, 0);
	if (WIFEXITED(status))
		r.status = WEXITSTATUS(status);
	return r;
}

const std::string SUPPRESSIONS = std::string("--suppressions=") + MEMCHECK_SUPP;

/* ---- correct programs ---- */

/* A copy of the library and the programs linked with it. */
struct library {
	const char *name;
	const char *heap_ends; /* heap_ends.cpp */
	const char *uninit;    /* uninit.cpp */
	bool exact;	       /* built with valgrind's header */
};

const library LIBRARIES[] = {
	{"archive", MEMCHECK_HEAP_ENDS_MY, MEMCHECK_UNINIT_MY, MEMCHECK_EXACT},
	{"portable", MEMCHECK_HEAP_ENDS_MY_PORTABLE, MEMCHECK_UNINIT_MY_PORTABLE, MEMCHECK_EXACT},
	{"sse2", MEMCHECK_HEAP_ENDS_MY_SSE2, MEMCHECK_UNINIT_MY_SSE2, MEMCHECK_EXACT},
	{"without_header", MEMCHECK_HEAP_ENDS_MY_WITHOUT_HEADER,
	 MEMCHECK_UNINIT_MY_WITHOUT_HEADER, false},
};

void PrintTo(const library &lib, std::ostream *os)
{
	*os << lib.name;
}

class Library : public ::testing::TestWithParam<library> {};

/* Whichever block size a path reads on the processor, under valgrind a
 * library built with valgrind's header reads exactly: clean without any
 * suppression file. Without the header the routines read ahead in blocks
 * there as well: memcheck reports those reads, and the file hides them. */
TEST_P(Library, HeapEndsUnderMemcheck)
{
	const library &lib = GetParam();
	run_result r;

	SKIP_WITHOUT_MEMCHECK();
	if (!lib.exact) {
		r = memcheck({lib.heap_ends});
		EXPECT_EQ(r.status, 3);
		EXPECT_NE(r.report.find("Invalid read of size"), std::string::npos) << r.report;
	}
	if (lib.exact)
		r = memcheck({"--quiet", lib.heap_ends});
	else
		r = memcheck({"--quiet", SUPPRESSIONS, lib.heap_ends});
	EXPECT_EQ(r.status, 0) << r.report;
	EXPECT_EQ(r.report, "");
}

/* The bytes after a NUL in a heap block are unwritten: no result may hang on
 * them, and nothing is leaked. Without the header the routines read them;
 * with it, they never do. */
TEST_P(Library, UninitialisedTailsDecideNothing)
{
	run_result r;

	SKIP_WITHOUT_MEMCHECK();
	r = memcheck({"--quiet", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
		      GetParam().uninit});
	EXPECT_EQ(r.status, 0) << r.report;
	EXPECT_EQ(r.report, "");
}

INSTANTIATE_TEST_SUITE_P(Memcheck, Library, ::testing::ValuesIn(LIBRARIES),
			 [](const ::testing::TestParamInfo<library> &i) { return std::string(i.param.name); });

/* ---- mistakes ---- */

const char *const ROUTINES[] = {
	"my_str",	 "my_strlen",	 "my_strcpy",	"my_strncpy",	 "my_strdup",
	"my_strncmp",	 "my_strcmp",	 "my_atoi",	"my_num_base",	 "my_revstr",
	"my_strindex",	 "my_strrindex", "my_strfind",	"my_strrfind",	 "my_strconcat",
	"my_strnconcat", "my_str2vect",	 "my_vect2str", "my_vect_size",
};

/* The first error memcheck reports: from its first line to the blank one
 * after it. */
std::string first_error(const std::string &report)
{
	size_t start = report.find("Invalid read");
	size_t end;

	if (start == std::string::npos)
		return "";
	start = report.rfind('\n', start) + 1;
	end = report.find("==\n", start);
	return report.substr(start, end == std::string::npos ? end : end - start);
}

class Misuse : public ::testing::TestWithParam<const char *> {};

/* One byte read where the program went wrong, at the routine that read it:
 * the first of the freed block, or the first after the end of the
 * unterminated one. */
TEST_P(Misuse, ReportedAtTheRoutine)
{
	const std::string routine = GetParam();
	const struct {
		const char *kind;
		const char *where;
	} kinds[] = {
		{"freed", " bytes inside a block of size 37 free'd"},
		{"unterminated", " is 0 bytes after a block of size 37 alloc'd"},
	};

	SKIP_WITHOUT_MEMCHECK();
	if (!MEMCHECK_EXACT)
		GTEST_SKIP() << "the library was built without valgrind's header";
	for (const auto &k : kinds) {
		run_result r = memcheck({MEMCHECK_MISUSE, routine, k.kind});
		std::string error = first_error(r.report);

		SCOPED_TRACE(k.kind);
		/* After the report the program goes on with a wrong length, and
		 * may crash: any end but a clean one will do. */
		EXPECT_NE(r.status, 0);
		EXPECT_NE(error.find("Invalid read of size 1\n"), std::string::npos) << r.report;
		EXPECT_NE(error.find(" " + routine + " ("), std::string::npos) << error;
		EXPECT_NE(error.find(k.where), std::string::npos) << error;
	}
}

INSTANTIATE_TEST_SUITE_P(Memcheck, Misuse, ::testing::ValuesIn(ROUTINES),
			 [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}
