#include "scan.h"

#ifdef MY_HAVE_VALGRIND_H
#include <valgrind/valgrind.h>
#endif

namespace chatkit_my {

unsigned char scan_path_taken;

namespace {

/* valgrind's client request: a few instructions that do nothing on the
 * processor and that valgrind answers. */
bool under_valgrind()
{
#ifdef MY_HAVE_VALGRIND_H
	return RUNNING_ON_VALGRIND != 0;
#else
	return false;
#endif
}

/* Outside valgrind: the widest code the processor offers, unless the
 * build forces the exact code. */
unsigned char outside_valgrind()
{
#if defined(MY_SCAN_EXACT)
	return PATH_EXACT;
#else
#ifdef SCAN_AVX2
	/* This may run before the runtime's own constructor fills in the
	 * feature bits. */
	__builtin_cpu_init();
	if (wide_ok())
		return PATH_WIDE;
#endif
	return PATH_BASE;
#endif
}

/* Run once, as the process starts; the archive's member is linked with
 * every routine that scans, since they all read the path. */
__attribute__((constructor)) void decide_scan_path()
{
	unsigned char path = under_valgrind() ? (unsigned char)PATH_EXACT : outside_valgrind();

	__atomic_store_n(&scan_path_taken, path, __ATOMIC_RELAXED);
}

}

}
