/*
 * Throughput of the library's linear routines next to what libc offers for
 * the same job, from 1 KiB to 16 MiB of input. A flat per_byte column
 * across sizes is what linear growth looks like; the libc rows give the
 * ratio.
 */
#include <cstdlib>
#include <cstring>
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

void BM_libc_concat(benchmark::State &state)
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
void BM_libc_split(benchmark::State &state)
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

void BM_libc_join(benchmark::State &state)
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

void sizes(benchmark::internal::Benchmark *b)
{
	b->RangeMultiplier(4)->Range(1 << 10, 1 << 24);
}

BENCHMARK(BM_my_strlen)->Apply(sizes);
BENCHMARK(BM_libc_strlen)->Apply(sizes);
BENCHMARK(BM_my_strncmp)->Apply(sizes);
BENCHMARK(BM_libc_strncmp)->Apply(sizes);
BENCHMARK(BM_my_strconcat)->Apply(sizes);
BENCHMARK(BM_libc_concat)->Apply(sizes);
BENCHMARK(BM_my_str2vect)->Apply(sizes);
BENCHMARK(BM_libc_split)->Apply(sizes);
BENCHMARK(BM_my_vect2str)->Apply(sizes);
BENCHMARK(BM_libc_join)->Apply(sizes);

}

BENCHMARK_MAIN();
