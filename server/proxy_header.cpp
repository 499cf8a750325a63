#include <arpa/inet.h>
#include <sys/socket.h>

#include "proxy.h"

static_assert(sizeof(PROXY_V2_SIG) - 1 == PROXY_V2_SIG_SIZE,
	      "the signature's length");
static_assert(PROXY_V1_MAX < PROXY_PARSE_MAX, "a version 1 line fits");

namespace {

const char V1_SIG[] = "PROXY ";
const int V1_SIG_SIZE = 6;

/* Version 2 fields: the high nibble of byte 12 is the version, its low
 * nibble the command; byte 13 holds the family (high) and transport
 * (low). */
const int V2_VERSION = 0x2;
const int V2_LOCAL = 0x0;
const int V2_PROXY = 0x1;
const int V2_UNSPEC = 0x00;
const int V2_TCP4 = 0x11;
const int V2_TCP6 = 0x21;
const int V2_UNIX_STREAM = 0x31;

/* The longest address text that a version 1 line can hold. */
const int V1_ADDR_MAX = 45;

int bad(struct proxy_source *src, const char *reason)
{
	src->reason = reason;
	return PROXY_BAD;
}

int done(struct proxy_source *src, int size, int command)
{
	src->size = size;
	src->command = command;
	return PROXY_DONE;
}

/* One field of a version 1 line: the bytes from *at to the next space or
 * the line's end. */
struct field {
	const unsigned char *p;
	int len;
};

/* The next field of line (len bytes, "\r\n" excluded), after the single
 * space that must separate it from the one before (first: no space).
 * 0 when it is missing or empty. */
int next_field(const unsigned char *line, int len, int *at, int first,
	       struct field *f)
{
	int i = *at;

	if (!first) {
		if (i >= len || line[i] != ' ')
			return 0;
		i++;
	}
	f->p = line + i;
	while (i < len && line[i] != ' ')
		i++;
	f->len = (int)(line + i - f->p);
	*at = i;
	return f->len > 0;
}

int field_is(const struct field *f, const char *word)
{
	int i = 0;

	for (; i < f->len && word[i]; i++)
		if (f->p[i] != (unsigned char)word[i])
			return 0;
	return i == f->len && !word[i];
}

/* An address of family as a version 1 field: only the bytes that an
 * address text has, so that nothing inet_pton would stop at (a NUL) can
 * hide the rest of the field. 1, -1 when it is an address of the other
 * family, 0 when it is none. */
int v1_address(const struct field *f, int family, unsigned char *addr)
{
	char text[V1_ADDR_MAX + 1];
	unsigned char other[16];

	if (f->len > V1_ADDR_MAX)
		return 0;
	for (int i = 0; i < f->len; i++) {
		unsigned char c = f->p[i];

		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
		      (c >= 'A' && c <= 'F') || c == '.' || c == ':'))
			return 0;
		text[i] = (char)c;
	}
	text[f->len] = '\0';
	if (inet_pton(family, text, addr) == 1)
		return 1;
	return inet_pton(family == AF_INET ? AF_INET6 : AF_INET, text,
			 other) == 1 ? -1 : 0;
}

/* A port as a version 1 field: decimal digits, 0 to 65535. */
int v1_port(const struct field *f)
{
	int value = 0;

	if (f->len > 5)
		return -1;
	for (int i = 0; i < f->len; i++) {
		if (f->p[i] < '0' || f->p[i] > '9')
			return -1;
		value = value * 10 + (f->p[i] - '0');
	}
	return value <= 65535 ? value : -1;
}

/* The fields of a whole line after "PROXY ", its "\r\n" left out. */
int v1_fields(const unsigned char *line, int len, int size,
	      struct proxy_source *src)
{
	struct field proto, from, to, sport, dport;
	unsigned char dst[16];
	int at = 0;

	if (!next_field(line, len, &at, 1, &proto))
		return bad(src, "no protocol");
	/* The rest of an UNKNOWN line is to be ignored. */
	if (field_is(&proto, "UNKNOWN") && (at == len || line[at] == ' '))
		return done(src, size, PROXY_UNKNOWN);
	if (field_is(&proto, "TCP4"))
		src->family = AF_INET;
	else if (field_is(&proto, "TCP6"))
		src->family = AF_INET6;
	else
		return bad(src, "unknown protocol");
	if (!next_field(line, len, &at, 0, &from) ||
	    !next_field(line, len, &at, 0, &to) ||
	    !next_field(line, len, &at, 0, &sport) ||
	    !next_field(line, len, &at, 0, &dport))
		return bad(src, "missing field");
	if (at != len)
		return bad(src, "bytes after the last field");
	int a = v1_address(&from, src->family, src->addr);
	int b = v1_address(&to, src->family, dst);
	if (a < 0 || b < 0)
		return bad(src, "address family does not match");
	if (!a || !b)
		return bad(src, "bad address");
	if ((src->port = v1_port(&sport)) < 0 || v1_port(&dport) < 0)
		return bad(src, "bad port");
	return done(src, size, PROXY_CLIENT);
}

/* A line ends at its first "\r\n"; a CR or LF elsewhere, or no end within
 * PROXY_V1_MAX bytes, is no header. */
int v1(const unsigned char *buf, int len, struct proxy_source *src)
{
	for (int i = 0; i < len && i < PROXY_V1_MAX; i++) {
		if (i < V1_SIG_SIZE && buf[i] != (unsigned char)V1_SIG[i])
			return bad(src, "bad signature");
		if (buf[i] == '\n')
			return bad(src, "line break without carriage return");
		if (buf[i] != '\r')
			continue;
		if (i + 1 == PROXY_V1_MAX)
			break;
		if (i + 1 == len)
			return PROXY_MORE;
		if (buf[i + 1] != '\n')
			return bad(src, "carriage return without line break");
		return v1_fields(buf + V1_SIG_SIZE, i - V1_SIG_SIZE, i + 2, src);
	}
	return len >= PROXY_V1_MAX ? bad(src, "line too long") : PROXY_MORE;
}

/* Checks each byte as soon as it is there, so that a peer that is not a
 * balancer is turned away at its first wrong byte. */
int v2(const unsigned char *buf, int len, struct proxy_source *src)
{
	int block;

	for (int i = 0; i < len && i < PROXY_V2_SIG_SIZE; i++)
		if (buf[i] != (unsigned char)PROXY_V2_SIG[i])
			return bad(src, "bad signature");
	if (len <= PROXY_V2_SIG_SIZE)
		return PROXY_MORE;
	int command = buf[12] & 0xf;
	if (buf[12] >> 4 != V2_VERSION)
		return bad(src, "bad version");
	if (command != V2_LOCAL && command != V2_PROXY)
		return bad(src, "bad command");
	if (len < PROXY_V2_HEAD)
		return PROXY_MORE;
	int size = PROXY_V2_HEAD + (buf[14] << 8 | buf[15]);
	/* A LOCAL header's addresses, if any, are to be ignored. */
	if (command == V2_LOCAL)
		return done(src, size, PROXY_LOCAL);
	switch (buf[13]) {
	case V2_UNSPEC:
		return done(src, size, PROXY_UNKNOWN);
	case V2_TCP4:
		block = PROXY_V2_INET;
		break;
	case V2_TCP6:
		block = PROXY_V2_INET6;
		break;
	case V2_UNIX_STREAM:
		block = PROXY_V2_UNIX;
		break;
	default:
		return bad(src, "unsupported family or transport");
	}
	if (size < PROXY_V2_HEAD + block)
		return bad(src, "length too short for the addresses");
	if (len < PROXY_V2_HEAD + block)
		return PROXY_MORE;
	if (buf[13] == V2_UNIX_STREAM)
		return done(src, size, PROXY_UNKNOWN);
	int n = block == PROXY_V2_INET ? 4 : 16;
	const unsigned char *p = buf + PROXY_V2_HEAD;
	src->family = n == 4 ? AF_INET : AF_INET6;
	for (int i = 0; i < n; i++)
		src->addr[i] = p[i];
	src->port = p[2 * n] << 8 | p[2 * n + 1];
	return done(src, size, PROXY_CLIENT);
}

}

int proxy_header(const unsigned char *buf, int len, struct proxy_source *src)
{
	*src = proxy_source();
	if (len > PROXY_PARSE_MAX)
		len = PROXY_PARSE_MAX;
	if (len <= 0)
		return PROXY_MORE;
	if (buf[0] == (unsigned char)V1_SIG[0])
		return v1(buf, len, src);
	return v2(buf, len, src);
}
