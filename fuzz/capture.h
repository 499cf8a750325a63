#ifndef FUZZ_CAPTURE_H
#define FUZZ_CAPTURE_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

/*
 * The printing routines write to descriptor 1. Fuzz targets point it at a
 * pipe once and drain the pipe after every call, so each call's bytes can be
 * compared with a model. The pipe holds 64 KiB; callers keep single outputs
 * well below that.
 */
static int capture_fd = -1;

static void capture_init(void)
{
	int p[2];

	if (capture_fd >= 0)
		return;
	if (pipe(p) != 0 || dup2(p[1], 1) < 0)
		abort();
	close(p[1]);
	fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
	capture_fd = p[0];
}

static std::string capture_take(void)
{
	std::string out;
	char buf[4096];
	ssize_t n;

	while ((n = read(capture_fd, buf, sizeof buf)) > 0)
		out.append(buf, (size_t)n);
	return out;
}

#endif
