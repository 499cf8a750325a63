#include <arpa/inet.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "proxy.h"

/*
 * Arbitrary first bytes of a connection through the PROXY header parser,
 * against a model of both versions written here from scratch with
 * strings: the result, the header's size, what it says, the source address
 * and port must agree. The bytes sit in a block of their exact size, so a
 * read past them shows; each shorter piece of them, as a slow balancer
 * would send it, must ask for more until the answer comes, and never
 * change an answer given.
 */
namespace {

struct model {
	int result;
	int size;
	int command;
	int family;
	unsigned char addr[16];
	int port;
};

model more(void)
{
	return model{ PROXY_MORE, 0, 0, 0, {}, 0 };
}

model bad(void)
{
	return model{ PROXY_BAD, 0, 0, 0, {}, 0 };
}

model done(int size, int command)
{
	return model{ PROXY_DONE, size, command, 0, {}, 0 };
}

std::vector<std::string> split(const std::string &s)
{
	std::vector<std::string> out(1);
	for (char c : s) {
		if (c == ' ')
			out.emplace_back();
		else
			out.back() += c;
	}
	return out;
}

bool port_ok(const std::string &s, int *port)
{
	if (s.empty() || s.size() > 5 ||
	    s.find_first_not_of("0123456789") != std::string::npos)
		return false;
	*port = atoi(s.c_str());
	return *port <= 65535;
}

bool address_ok(const std::string &s, int family, unsigned char *addr)
{
	return s.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos &&
	       inet_pton(family, s.c_str(), addr) == 1;
}

model v1(const std::string &in)
{
	const std::string sig = "PROXY ";
	size_t seen = in.size() < PROXY_V1_MAX ? in.size() : PROXY_V1_MAX;

	if (in.compare(0, std::min(seen, sig.size()), sig, 0,
		       std::min(seen, sig.size())))
		return bad();
	size_t end = in.find_first_of("\r\n");
	if (end == std::string::npos || end >= seen)
		return seen == PROXY_V1_MAX ? bad() : more();
	if (in[end] == '\n' || end + 1 == PROXY_V1_MAX)
		return bad();
	if (end + 1 == in.size())
		return more();
	if (in[end + 1] != '\n')
		return bad();
	std::vector<std::string> f = split(in.substr(sig.size(), end - sig.size()));
	int size = (int)end + 2;
	if (f[0] == "UNKNOWN")
		return done(size, PROXY_UNKNOWN);
	if ((f[0] != "TCP4" && f[0] != "TCP6") || f.size() != 5)
		return bad();
	model m = done(size, PROXY_CLIENT);
	unsigned char dst[16];
	int dport;
	m.family = f[0] == "TCP4" ? AF_INET : AF_INET6;
	if (!address_ok(f[1], m.family, m.addr) || !address_ok(f[2], m.family, dst) ||
	    !port_ok(f[3], &m.port) || !port_ok(f[4], &dport))
		return bad();
	return m;
}

model v2(const std::string &in)
{
	const std::string sig(PROXY_V2_SIG, PROXY_V2_SIG_SIZE);
	size_t n = std::min(in.size(), sig.size());

	if (in.compare(0, n, sig, 0, n))
		return bad();
	if (in.size() <= sig.size())
		return more();
	unsigned char vc = (unsigned char)in[12];
	if (vc != 0x20 && vc != 0x21)
		return bad();
	if (in.size() < 16)
		return more();
	int size = 16 + ((unsigned char)in[14] * 256 + (unsigned char)in[15]);
	if (vc == 0x20)
		return done(size, PROXY_LOCAL);
	unsigned char fam = (unsigned char)in[13];
	int need = fam == 0x00 ? 0 : fam == 0x11 ? 12 : fam == 0x21 ? 36 :
		   fam == 0x31 ? 216 : -1;
	if (need < 0 || size < 16 + need)
		return bad();
	if (fam == 0x00)
		return done(size, PROXY_UNKNOWN);
	if (in.size() < (size_t)(16 + need))
		return more();
	if (fam == 0x31)
		return done(size, PROXY_UNKNOWN);
	model m = done(size, PROXY_CLIENT);
	int a = fam == 0x11 ? 4 : 16;
	m.family = a == 4 ? AF_INET : AF_INET6;
	memcpy(m.addr, in.data() + 16, (size_t)a);
	m.port = (unsigned char)in[16 + 2 * a] * 256 + (unsigned char)in[17 + 2 * a];
	return m;
}

model expected(const std::string &in)
{
	std::string seen = in.substr(0, PROXY_PARSE_MAX);

	if (seen.empty())
		return more();
	return seen[0] == 'P' ? v1(seen) : v2(seen);
}

void agree(const uint8_t *data, size_t len, const model &m)
{
	unsigned char *buf = (unsigned char *)malloc(len ? len : 1);
	proxy_source src;

	if (len)
		memcpy(buf, data, len);
	int r = proxy_header(buf, (int)len, &src);
	free(buf);
	if (r != m.result)
		abort();
	if (r == PROXY_BAD && (!src.reason || !*src.reason))
		abort();
	if (r != PROXY_DONE)
		return;
	if (src.size != m.size || src.command != m.command)
		abort();
	if (m.command == PROXY_CLIENT &&
	    (src.family != m.family || src.port != m.port ||
	     memcmp(src.addr, m.addr, m.family == AF_INET ? 4 : 16)))
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string in((const char *)data, size);
	model whole = expected(in);

	agree(data, size, whole);
	/* Every piece, as it may come: once the answer is known, a longer
	 * piece gives the same. */
	size_t stop = std::min(size, (size_t)PROXY_PARSE_MAX + 1);
	bool known = false;
	for (size_t n = 0; n < stop; n++) {
		model part = expected(in.substr(0, n));

		agree(data, n, part);
		if (known && part.result != whole.result)
			abort();
		if (part.result == PROXY_BAD && whole.result != PROXY_BAD)
			abort();
		known = known || part.result != PROXY_MORE;
	}
	return 0;
}
