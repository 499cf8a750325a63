/*
 * Throughput of the library's string routines next to what libc offers for
 * the same job, at 16 and 64 bytes, 1 KiB, 64 KiB and 16 MiB of input. Each
 * routine X has a pair: BM_my_X and BM_libc_X, fed the same bytes. After
 * the runs a table gives the time of each pair's my side over its libc
 * side. With --benchmark_repetitions=N (and
 * --benchmark_enable_random_interleaving, so that a burst of load on the
 * machine hits both sides alike) it gives the ratio of the medians and of
 * the best runs, and how far each side's repetitions spread: the noise to
 * read the ratios against. Times are CPU times, so that waiting for a core
 * that another process holds is not counted against either side.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <malloc.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "my.h"

namespace {

void per_byte(benchmark::State &state, size_t bytes)
{
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
	state.counters["per_byte"] = benchmark::Counter(
		(double)bytes,
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string letters(size_t len)
{
	return std::string(len, 'a');
}

/* Words of 1 to 12 letters separated by a space, sometimes a tab or a
 * newline run: the shape of text that a line splitter sees. */
std::string text(size_t len)
{
	std::string s;
	unsigned int x = 1;

	s.reserve(len);
	while (s.size() < len) {
		x = x * 1103515245u + 12345u;
		s.append(1 + (x >> 16) % 12, (char)('a' + (x >> 8) % 26));
		s += (x % 7 == 0) ? "\t\n " : " ";
	}
	s.resize(len);
	return s;
}

void free_vect(char **vect)
{
	for (char **w = vect; *w; w++)
		free(*w);
	free(vect);
}

void BM_my_strlen(benchmark::State &state)
{
	std::string s = letters((size_t)state.range(0) - 1);

	for (auto _ : state)
		benchmark::DoNotOptimize(my_strlen(s.c_str()));
	per_byte(state, s.size() + 1);
}

void BM_libc_strlen(benchmark::State &state)
{
	std::string s = letters((size_t)state.range(0) - 1);
	const char *volatile p = s.c_str();

	for (auto _ : state)
		benchmark::DoNotOptimize(strlen(p));
	per_byte(state, s.size() + 1);
}

void BM_my_strncmp(benchmark::State &state)
{
	std::string a = letters((size_t)state.range(0) - 1);
	std::string b = a;
	int n = (int)state.range(0);

	for (auto _ : state)
		benchmark::DoNotOptimize(my_strncmp(a.c_str(), b.c_str(), n));
	per_byte(state, a.size() + 1);
}

void BM_libc_strncmp(benchmark::State &state)
{
	std::string a = letters((size_t)state.range(0) - 1);
	std::string b = a;
	const char *volatile pa = a.c_str();
	const char *volatile pb = b.c_str();
	size_t n = (size_t)state.range(0);

	for (auto _ : state)
		benchmark::DoNotOptimize(strncmp(pa, pb, n));
	per_byte(state, a.size() + 1);
}

/* Bytes counted: both inputs, each half the size. */
void BM_my_strconcat(benchmark::State &state)
{
	std::string a = letters((size_t)state.range(0) / 2);
	std::string b = letters((size_t)state.range(0) / 2);

	for (auto _ : state) {
		char *r = my_strconcat(a.c_str(), b.c_str());

		benchmark::DoNotOptimize(r);
		free(r);
	}
	per_byte(state, a.size() + b.size());
}

void BM_libc_strconcat(benchmark::State &state)
{
	std::string a = letters((size_t)state.range(0) / 2);
	std::string b = letters((size_t)state.range(0) / 2);
	const char *volatile pa = a.c_str();
	const char *volatile pb = b.c_str();

	for (auto _ : state) {
		size_t la = strlen(pa);
		size_t lb = strlen(pb);
		char *r = (char *)malloc(la + lb + 1);

		memcpy(r, pa, la);
		memcpy(r + la, pb, lb + 1);
		benchmark::DoNotOptimize(r);
		free(r);
	}
	per_byte(state, a.size() + b.size());
}

void BM_my_str2vect(benchmark::State &state)
{
	std::string s = text((size_t)state.range(0));

	for (auto _ : state) {
		char **v = my_str2vect(s.c_str());

		benchmark::DoNotOptimize(v);
		free_vect(v);
	}
	per_byte(state, s.size());
}

/* The same result built with libc: strtok_r on a scratch copy, one
 * strdup per word, the array grown by doubling. */
void BM_libc_str2vect(benchmark::State &state)
{
	std::string s = text((size_t)state.range(0));

	for (auto _ : state) {
		char *copy = strdup(s.c_str());
		char *save = nullptr;
		size_t cap = 16;
		size_t n = 0;
		char **v = (char **)malloc(cap * sizeof(*v));

		for (char *w = strtok_r(copy, " \t\n", &save); w;
		     w = strtok_r(nullptr, " \t\n", &save)) {
			if (n + 1 == cap)
				v = (char **)realloc(v, (cap *= 2) * sizeof(*v));
			v[n++] = strdup(w);
		}
		v[n] = nullptr;
		free(copy);
		benchmark::DoNotOptimize(v);
		free_vect(v);
	}
	per_byte(state, s.size());
}

void BM_my_vect2str(benchmark::State &state)
{
	std::string s = text((size_t)state.range(0));
	char **v = my_str2vect(s.c_str());
	size_t bytes = (size_t)my_vect_size(v);

	for (auto _ : state) {
		char *r = my_vect2str(v);

		benchmark::DoNotOptimize(r);
		free(r);
	}
	per_byte(state, bytes);
	free_vect(v);
}

void BM_libc_vect2str(benchmark::State &state)
{
	std::string s = text((size_t)state.range(0));
	char **v = my_str2vect(s.c_str());
	size_t bytes = (size_t)my_vect_size(v);

	for (auto _ : state) {
		size_t size = 0;
		char *r;
		char *d;

		for (char **w = v; *w; w++)
			size += strlen(*w) + 1;
		r = d = (char *)malloc(size);
		for (char **w = v; *w; w++) {
			size_t len = strlen(*w);

			memcpy(d, *w, len);
			d[len] = ' ';
			d += len + 1;
		}
		d[-1] = '\0';
		benchmark::DoNotOptimize(r);
		free(r);
	}
	per_byte(state, bytes);
	free_vect(v);
}

void BM_my_strcmp(benchmark::State &state)
{
	std::string a = letters((size_t)state.range(0) - 1);
	std::string b = a;

	for (auto _ : state)
		benchmark::DoNotOptimize(my_strcmp(a.c_str(), b.c_str()));
	per_byte(state, a.size() + 1);
}

void BM_libc_strcmp(benchmark::State &state)
{
	std::string a = letters((size_t)state.range(0) - 1);
	std::string b = a;
	const char *volatile pa = a.c_str();
	const char *volatile pb = b.c_str();

	for (auto _ : state)
		benchmark::DoNotOptimize(strcmp(pa, pb));
	per_byte(state, a.size() + 1);
}

void BM_my_strcpy(benchmark::State &state)
{
	std::string s = letters((size_t)state.range(0) - 1);
	std::vector<char> d(s.size() + 1);

	for (auto _ : state) {
		benchmark::DoNotOptimize(my_strcpy(d.data(), s.c_str()));
		benchmark::ClobberMemory();
	}
	per_byte(state, s.size() + 1);
}

void BM_libc_strcpy(benchmark::State &state)
{
	std::string s = letters((size_t)state.range(0) - 1);
	std::vector<char> d(s.size() + 1);
	const char *volatile p = s.c_str();

	for (auto _ : state) {
		benchmark::DoNotOptimize(strcpy(d.data(), p));
		benchmark::ClobberMemory();
	}
	per_byte(state, s.size() + 1);
}

/* A bound that takes the whole string, so both sides copy all of it. */
void BM_my_strncpy(benchmark::State &state)
{
	std::string s = letters((size_t)state.range(0) - 1);
	std::vector<char> d(s.size() + 1);
	int n = (int)s.size();

	for (auto _ : state) {
		benchmark::DoNotOptimize(my_strncpy(d.data(), s.c_str(), n));
		benchmark::ClobberMemory();
	}
	per_byte(state, s.size() + 1);
}

void BM_libc_strncpy(benchmark::State &state)
{
	std::string s = letters((size_t)state.range(0) - 1);
	std::vector<char> d(s.size() + 1);
	const char *volatile p = s.c_str();
	size_t n = s.size();

	for (auto _ : state) {
		strncpy(d.data(), p, n);
		d[n] = '\0';
		benchmark::DoNotOptimize(d.data());
		benchmark::ClobberMemory();
	}
	per_byte(state, s.size() + 1);
}

void BM_my_strdup(benchmark::State &state)
{
	std::string s = letters((size_t)state.range(0) - 1);

	for (auto _ : state) {
		char *r = my_strdup(s.c_str());

		benchmark::DoNotOptimize(r);
		free(r);
	}
	per_byte(state, s.size() + 1);
}

void BM_libc_strdup(benchmark::State &state)
{
	std::string s = letters((size_t)state.range(0) - 1);
	const char *volatile p = s.c_str();

	for (auto _ : state) {
		char *r = strdup(p);

		benchmark::DoNotOptimize(r);
		free(r);
	}
	per_byte(state, s.size() + 1);
}

/* Bytes counted: both inputs, each half the size; b is cut at half its
 * length. */
void BM_my_strnconcat(benchmark::State &state)
{
	std::string a = letters((size_t)state.range(0) / 2);
	std::string b = letters((size_t)state.range(0) / 2);
	int n = (int)b.size() / 2;

	for (auto _ : state) {
		char *r = my_strnconcat(a.c_str(), b.c_str(), n);

		benchmark::DoNotOptimize(r);
		free(r);
	}
	per_byte(state, a.size() + (size_t)n);
}

void BM_libc_strnconcat(benchmark::State &state)
{
	std::string a = letters((size_t)state.range(0) / 2);
	std::string b = letters((size_t)state.range(0) / 2);
	const char *volatile pa = a.c_str();
	const char *volatile pb = b.c_str();
	size_t n = b.size() / 2;

	for (auto _ : state) {
		size_t la = strlen(pa);
		size_t lb = strnlen(pb, n);
		char *r = (char *)malloc(la + lb + 1);

		memcpy(r, pa, la);
		memcpy(r + la, pb, lb);
		r[la + lb] = '\0';
		benchmark::DoNotOptimize(r);
		free(r);
	}
	per_byte(state, a.size() + n);
}

/* The searched byte is the last one, so every search walks the string. */
std::string ends_with_b(size_t size)
{
	std::string s = letters(size - 1);

	s[s.size() - 1] = 'b';
	return s;
}

void BM_my_strfind(benchmark::State &state)
{
	std::string s = ends_with_b((size_t)state.range(0));

	for (auto _ : state)
		benchmark::DoNotOptimize(my_strfind(s.c_str(), 'b'));
	per_byte(state, s.size() + 1);
}

void BM_libc_strfind(benchmark::State &state)
{
	std::string s = ends_with_b((size_t)state.range(0));
	const char *volatile p = s.c_str();

	for (auto _ : state)
		benchmark::DoNotOptimize(strchr(p, 'b'));
	per_byte(state, s.size() + 1);
}

void BM_my_strindex(benchmark::State &state)
{
	std::string s = ends_with_b((size_t)state.range(0));

	for (auto _ : state)
		benchmark::DoNotOptimize(my_strindex(s.c_str(), 'b'));
	per_byte(state, s.size() + 1);
}

void BM_libc_strindex(benchmark::State &state)
{
	std::string s = ends_with_b((size_t)state.range(0));
	const char *volatile p = s.c_str();

	for (auto _ : state) {
		const char *q = p;

		benchmark::DoNotOptimize((int)(strchr(q, 'b') - q));
	}
	per_byte(state, s.size() + 1);
}

/* A few matches early on, then none: the last match is far from the end,
 * and every search walks the string. */
std::string b_early(size_t size)
{
	std::string s = letters(size - 1);

	for (size_t i = 0; i < s.size() && i < 64; i += 16)
		s[i] = 'b';
	return s;
}

void BM_my_strrfind(benchmark::State &state)
{
	std::string s = b_early((size_t)state.range(0));

	for (auto _ : state)
		benchmark::DoNotOptimize(my_strrfind(s.c_str(), 'b'));
	per_byte(state, s.size() + 1);
}

void BM_libc_strrfind(benchmark::State &state)
{
	std::string s = b_early((size_t)state.range(0));
	const char *volatile p = s.c_str();

	for (auto _ : state)
		benchmark::DoNotOptimize(strrchr(p, 'b'));
	per_byte(state, s.size() + 1);
}

void BM_my_strrindex(benchmark::State &state)
{
	std::string s = b_early((size_t)state.range(0));

	for (auto _ : state)
		benchmark::DoNotOptimize(my_strrindex(s.c_str(), 'b'));
	per_byte(state, s.size() + 1);
}

void BM_libc_strrindex(benchmark::State &state)
{
	std::string s = b_early((size_t)state.range(0));
	const char *volatile p = s.c_str();

	for (auto _ : state) {
		const char *q = p;

		benchmark::DoNotOptimize((int)(strrchr(q, 'b') - q));
	}
	per_byte(state, s.size() + 1);
}

void BM_my_revstr(benchmark::State &state)
{
	std::string s = text((size_t)state.range(0) - 1);

	for (auto _ : state) {
		benchmark::DoNotOptimize(my_revstr(&s[0]));
		benchmark::ClobberMemory();
	}
	per_byte(state, s.size() + 1);
}

void BM_libc_revstr(benchmark::State &state)
{
	std::string s = text((size_t)state.range(0) - 1);
	char *volatile p = &s[0];

	for (auto _ : state) {
		char *q = p;
		size_t len = strlen(q);

		std::reverse(q, q + len);
		benchmark::DoNotOptimize(len);
		benchmark::ClobberMemory();
	}
	per_byte(state, s.size() + 1);
}

/* 16 and 64 bytes: the size of most strings a program handles, where a
 * routine's fixed costs (its checks, its first block) show; then sizes
 * where the scanning loops decide. */
void sizes(benchmark::internal::Benchmark *b)
{
	b->Arg(16)->Arg(64)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
}

#define PAIR(x)                                \
	BENCHMARK(BM_my_##x)->Apply(sizes);    \
	BENCHMARK(BM_libc_##x)->Apply(sizes)

PAIR(strlen);
PAIR(strncmp);
PAIR(strcmp);
PAIR(strcpy);
PAIR(strncpy);
PAIR(strdup);
PAIR(strconcat);
PAIR(strnconcat);
PAIR(strfind);
PAIR(strindex);
PAIR(strrfind);
PAIR(strrindex);
PAIR(revstr);
PAIR(str2vect);
PAIR(vect2str);

/* Keeps each run's time per iteration, by side, routine and size: the
 * medians when there are repetitions, and every repetition for the spread. */
class ratio_reporter : public benchmark::ConsoleReporter {
public:
	struct times {
		double median = 0;
		std::vector<double> runs;
	};
	/* routine -> size -> side ("my" or "libc") */
	std::map<std::string, std::map<long, std::map<std::string, times>>> seen;

	void ReportRuns(const std::vector<Run> &reports) override
	{
		ConsoleReporter::ReportRuns(reports);
		for (const Run &r : reports) {
			std::string fn = r.run_name.function_name;
			std::string side = fn.rfind("BM_my_", 0) == 0 ? "my" : "libc";
			std::string routine = fn.substr(fn.find('_', 3) + 1);
			long size = atol(r.run_name.args.c_str());
			times &t = seen[routine][size][side];

			if (r.error_occurred)
				continue;
			if (r.run_type == Run::RT_Iteration) {
				t.runs.push_back(r.GetAdjustedCPUTime());
				if (r.repetitions <= 1)
					t.median = r.GetAdjustedCPUTime();
			} else if (r.aggregate_name == "median") {
				t.median = r.GetAdjustedCPUTime();
			}
		}
	}
};

/* Largest over smallest run, as a percentage above 1. */
double spread(const std::vector<double> &runs)
{
	if (runs.size() < 2)
		return 0;
	return 100.0 * (*std::max_element(runs.begin(), runs.end()) /
			*std::min_element(runs.begin(), runs.end()) - 1.0);
}

double best(const std::vector<double> &runs)
{
	return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end());
}

}

int main(int argc, char **argv)
{
	ratio_reporter rep;

	/* Blocks of up to 64 MiB come from the heap and stay there once freed.
	 * Left to itself the allocator maps a fresh block for some sizes and
	 * reuses one for others, depending on what ran before; page faults would
	 * then decide a ratio instead of the copy. */
	mallopt(M_MMAP_THRESHOLD, 64 << 20);
	mallopt(M_TRIM_THRESHOLD, 256 << 20);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks(&rep);
	benchmark::Shutdown();
	printf("\nns per byte, medians; my/libc of the medians and of the best runs;\n"
	       "spread: slowest over fastest repetition, per cent\n");
	printf("%-12s %10s %10s %10s %8s %8s %8s %8s\n", "routine", "bytes", "my", "libc",
	       "my/libc", "best", "spr my", "spr libc");
	for (const auto &routine : rep.seen)
		for (const auto &size : routine.second) {
			auto my = size.second.find("my");
			auto libc = size.second.find("libc");

			if (my == size.second.end() || libc == size.second.end() ||
			    libc->second.median <= 0)
				continue;
			const ratio_reporter::times &m = my->second, &l = libc->second;

			printf("%-12s %10ld %10.4f %10.4f %8.2f %8.2f %8.0f %8.0f\n",
			       routine.first.c_str(), size.first, m.median / (double)size.first,
			       l.median / (double)size.first, m.median / l.median,
			       best(l.runs) > 0 ? best(m.runs) / best(l.runs) : 0.0, spread(m.runs),
			       spread(l.runs));
		}
	return 0;
}
