/*
 * The library under memcheck, as a user runs it on a program: valgrind
 * with no suppression file finds nothing in a correct program whose
 * strings end at their heap blocks' ends, and reports a read of a freed or
 * unterminated string through any routine, at that routine, with every
 * caller above it up to main, in programs built at -O0, -O1 and -O2, with
 * and without frame pointers. A copy of the library built without
 * valgrind's header behaves as before: its read-ahead is reported, and the
 * library's suppression file hides it.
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
#include <map>
#include <set>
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

/* ---- whole stacks ---- */

/* A frame of a report: "fn (file:line)", "fn (in /path)" or "???". */
struct frame {
	std::string fn;
	std::string where; /* "misuse.c:88", "in /path", or "" */
};

/* An error memcheck reported: its heading, the stack of the access, and
 * the line that says what the address was. */
struct error_report {
	std::string heading;
	std::vector<frame> stack;
	std::string address;
};

/* The errors of a report, each with the stack of its access only (not
 * those of the block's allocation and release). */
std::vector<error_report> errors_of(const std::string &report)
{
	std::vector<error_report> all;
	error_report *cur = nullptr;
	bool in_stack = false;
	size_t pos = 0;

	while (pos < report.size()) {
		size_t nl = report.find('\n', pos);
		std::string line = report.substr(pos, nl == std::string::npos ? nl : nl - pos);
		size_t body;

		pos = nl == std::string::npos ? report.size() : nl + 1;
		/* "==PID== " before each line */
		if (line.compare(0, 2, "==") != 0 || (body = line.find("== ", 2)) == std::string::npos)
			continue;
		line = line.substr(body + 3);
		if (line.empty()) {
			cur = nullptr;
			continue;
		}
		if (line[0] != ' ') {
			if (!cur && line.compare(0, 8, "Invalid ") == 0) {
				all.push_back(error_report{line, {}, ""});
				cur = &all.back();
				in_stack = true;
			}
			continue;
		}
		if (!cur)
			continue;
		if (in_stack && (line.compare(0, 8, "   at 0x") == 0 || line.compare(0, 8, "   by 0x") == 0)) {
			std::string text = line.substr(line.find(": ") + 2);
			size_t open = text.rfind(" (");
			frame f{text, ""};

			if (open != std::string::npos && text.back() == ')') {
				f.fn = text.substr(0, open);
				f.where = text.substr(open + 2, text.size() - open - 3);
			}
			cur->stack.push_back(f);
			continue;
		}
		if (in_stack && line.compare(0, 10, " Address 0") == 0)
			cur->address = line;
		in_stack = false;
	}
	return all;
}

std::string stack_text(const error_report &e)
{
	std::string s = e.heading + "\n";

	for (const frame &f : e.stack)
		s += "   " + f.fn + " (" + f.where + ")\n";
	return s + e.address + "\n";
}

bool in_program(const frame &f)
{
	return f.where.compare(0, 9, "misuse.c:") == 0;
}

/* The call site of a report whose stack is whole: from the top, frames of
 * the library down to the routine, then the inlined use(), a site, main,
 * each of the program's with its line; the site's name and main's line
 * ("first_site from misuse.c:140"), "" when the stack is not so. */
std::string site_of(const error_report &e, const std::string &routine)
{
	const std::vector<frame> &st = e.stack;
	size_t n = st.size();

	if (n < 4)
		return "";
	for (const frame &f : st)
		if (f.fn.find("???") != std::string::npos || f.fn.compare(0, 2, "0x") == 0)
			return "";
	if (st[n - 1].fn != "main" || !in_program(st[n - 1]) || !in_program(st[n - 2]) ||
	    st[n - 3].fn != "use" || !in_program(st[n - 3]) || st[n - 4].fn != routine)
		return "";
	for (size_t i = 0; i + 4 < n; i++)
		if (in_program(st[i]))
			return "";
	return st[n - 2].fn + " from " + st[n - 1].where;
}

/* The mistakes' program at each level of optimisation, with and without
 * frame pointers. */
const struct {
	const char *name;
	const char *path;
} PROGRAMS[] = {
	{"-O0, frame pointers", MEMCHECK_MISUSE_O0_FP},
	{"-O0, no frame pointers", MEMCHECK_MISUSE_O0_NOFP},
	{"-O1, frame pointers", MEMCHECK_MISUSE_O1_FP},
	{"-O1, no frame pointers", MEMCHECK_MISUSE_O1_NOFP},
	{"-O2, frame pointers", MEMCHECK_MISUSE_O2_FP},
	{"-O2, no frame pointers", MEMCHECK_MISUSE_O2_NOFP},
};

class WholeStacks : public ::testing::TestWithParam<const char *> {};

/* Every report of a bad access made through the routine names the
 * library's frames, the routine, then the program's callers up to main,
 * however the program was compiled. The freed string is handed over from
 * three call sites, two of them one function called from two lines of
 * main: the read of its first byte is reported once for each, not folded
 * into one report as two identical (broken) stacks would be, or two
 * whose four innermost frames are the same. */
TEST_P(WholeStacks, UpToMain)
{
	const std::string routine = GetParam();

	SKIP_WITHOUT_MEMCHECK();
	if (!MEMCHECK_EXACT)
		GTEST_SKIP() << "the library was built without valgrind's header";
	for (const auto &p : PROGRAMS) {
		run_result r = memcheck({"--num-callers=30", p.path, routine, "both"});
		std::vector<error_report> errors = errors_of(r.report);
		std::set<std::string> freed_first, unterminated_first;
		/* The reports of each call site: one site's calls read as the
		 * other's, so each is reported as often unless memcheck folds
		 * the reports of one into the other's. */
		std::map<std::string, int> reports;

		SCOPED_TRACE(p.name);
		EXPECT_FALSE(errors.empty()) << r.report;
		for (const error_report &e : errors) {
			std::string site = site_of(e, routine);

			EXPECT_NE(site, "") << stack_text(e);
			reports[site]++;
			if (e.address.find(" is 0 bytes inside a block of size 37 free'd") !=
			    std::string::npos)
				freed_first.insert(site);
			if (e.address.find(" is 0 bytes after a block of size 37 alloc'd") !=
			    std::string::npos)
				unterminated_first.insert(site);
		}
		std::multiset<std::string> freed_sites, unterminated_sites;
		for (const std::string &site : freed_first)
			freed_sites.insert(site.substr(0, site.find(' ')));
		for (const std::string &site : unterminated_first)
			unterminated_sites.insert(site.substr(0, site.find(' ')));
		EXPECT_EQ(freed_sites, std::multiset<std::string>(
					       {"first_site", "first_site", "second_site"}))
			<< r.report;
		EXPECT_EQ(unterminated_sites, std::multiset<std::string>({"third_site"}))
			<< r.report;
		std::vector<int> first_site_reports;
		for (const auto &site : reports)
			if (site.first.compare(0, 11, "first_site ") == 0)
				first_site_reports.push_back(site.second);
		ASSERT_EQ(first_site_reports.size(), 2u) << r.report;
		EXPECT_EQ(first_site_reports[0], first_site_reports[1]) << r.report;
	}
}

INSTANTIATE_TEST_SUITE_P(Memcheck, WholeStacks, ::testing::ValuesIn(ROUTINES),
			 [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}
