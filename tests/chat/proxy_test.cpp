/*
 * Checks proxy_header, proxy_net_parse and proxy_net_has against tables of inputs and expected
 * results, with no server or socket involved. Small builders assemble binary headers, cases()
 * pairs them with the expected outcome, and three tests run that same table through parse():
 * whole, with bytes behind, and as growing prefixes. Two of them share expect_whole, which decides
 * from the result code which fields of proxy_source may be compared. Network matching has a table
 * of its own, where each text is parsed first and only a valid network is asked about a peer.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "proxy.h"

/*
 * The PROXY header parser against a table of headers as HAProxy and nginx
 * send them and of broken ones; each is also fed as it may arrive, one
 * byte more at a time, and with the chat's first bytes behind it.
 */
namespace {

// The size is passed because the signature holds a NUL as its fifth byte; built from the bare
// pointer, the string would end after four bytes.
const std::string SIG(PROXY_V2_SIG, PROXY_V2_SIG_SIZE);

// Takes ints so that values above 0x7f, such as 0xc7, can be listed without a cast; each is cut to
// one byte, and a zero is kept as a byte like the others.
std::string bytes(std::initializer_list<int> list)
{
	std::string s;
	for (int b : list)
		s += (char)b;
	return s;
}

/* A version 2 header: command byte, family byte, the block, and a
 * length that is the block's unless given. */
std::string v2(int command, int family, const std::string &block,
	       int length = -1)
{
	// A negative length stands for the block's real size. Any other value is written as given, so
	// a row can make the header lie: 11 with the 12-byte V4_BLOCK is a length one byte short.
	if (length < 0)
		length = (int)block.size();
	// The length goes high byte first and does not count the 16 bytes before the block. A block of
	// 312 bytes gives 0x01 0x38, and the whole header is 328 bytes.
	return SIG + bytes({ command, family, length >> 8, length & 0xff }) +
	       block;
}

// Source address, destination address, source port, destination port, in network order: 0xc7 0x44
// is 199 * 256 + 68 = 51012, and 0x1f 0x90 is 8080.
const std::string V4_BLOCK = bytes({ 192, 0, 2, 7, 10, 0, 0, 1, 0xc7, 0x44,
				     0x1f, 0x90 });	/* :51012 -> :8080 */

// Same order as V4_BLOCK with 16-byte addresses: 16 + 16 + 4 = 36 bytes, which is why the TCP6 row
// expects a size of 16 + 36 = 52.
std::string v6_block(void)
{
	unsigned char a[16], b[16];
	inet_pton(AF_INET6, "2001:db8::7", a);
	inet_pton(AF_INET6, "2001:db8::1", b);
	return std::string((char *)a, 16) + std::string((char *)b, 16) +
	       bytes({ 0xc7, 0x44, 0x1f, 0x90 });
}

/* A TLV: type, 2-byte length, value. */
std::string tlv(int type, const std::string &value)
{
	// The length counts the value alone, so an empty value still makes a TLV of three bytes.
	int n = (int)value.size();
	return bytes({ type, n >> 8, n & 0xff }) + value;
}

// One header and what the parser must make of it. The result decides which other fields count:
// size and command for PROXY_DONE, source and port only when the command is also PROXY_CLIENT,
// reason for PROXY_BAD. The rest are zero or NULL fillers and must not be compared.
struct header_case {
	const char *what;
	// A std::string rather than a C string, since many rows have NUL bytes inside.
	std::string in;
	int result;
	// Length of the header alone, line end or TLVs included, however many bytes follow it in the
	// input.
	int size;		/* PROXY_DONE */
	int command;		/* PROXY_DONE */
	const char *source;	/* PROXY_CLIENT: the address as text */
	int port;
	const char *reason;	/* PROXY_BAD */
};

std::vector<header_case> cases(void)
{
	const std::string v1_4 = "PROXY TCP4 192.0.2.7 10.0.0.1 51012 8080\r\n";
	const std::string v1_6 = "PROXY TCP6 2001:db8::7 2001:db8::1 51012 8080\r\n";
	// 14 + 39 + 1 + 39 + 1 + 11 + 2 = 107 bytes, exactly PROXY_V1_MAX. The row one byte past the
	// limit is this line with a zero put before the first port, so the two pin the limit from both
	// sides.
	const std::string v1_max = "PROXY UNKNOWN ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff "
				   "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 65535 65535\r\n";
	const std::string longest_tcp6 =
		"PROXY TCP6 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff "
		"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 65535 65535\r\n";
	// 17 bytes for the ID and 3 for the empty TLV, so the row that uses them expects 28 + 20 = 48.
	std::string tlvs = tlv(0x05, "unique-id-0001") + tlv(0x04, "");

	// Good headers come first, then broken ones; no row expects PROXY_MORE, which the byte-by-byte
	// test relies on. Each broken row names the exact reason text, so rewording a reason in the
	// parser, or changing which check comes first, shows up here.
	return {
		{ "v1 TCP4", v1_4, PROXY_DONE, (int)v1_4.size(), PROXY_CLIENT,
		  "192.0.2.7", 51012, NULL },
		{ "v1 TCP6", v1_6, PROXY_DONE, (int)v1_6.size(), PROXY_CLIENT,
		  "2001:db8::7", 51012, NULL },
		{ "v1 TCP6, the longest", longest_tcp6, PROXY_DONE, 104, PROXY_CLIENT,
		  "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535, NULL },
		/* The longest text an address has, in either field. */
		{ "v1 TCP6, a source of 45 characters",
		  "PROXY TCP6 ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255 ::1 1 2\r\n",
		  PROXY_DONE, 66, PROXY_CLIENT,
		  "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 1, NULL },
		{ "v1 TCP6, a destination of 45 characters",
		  "PROXY TCP6 ::2 ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255 3 4\r\n",
		  PROXY_DONE, 66, PROXY_CLIENT, "::2", 3, NULL },
		{ "v1 ports 0 and 65535", "PROXY TCP4 1.2.3.4 5.6.7.8 0 65535\r\n",
		  PROXY_DONE, 36, PROXY_CLIENT, "1.2.3.4", 0, NULL },
		{ "v1 UNKNOWN alone", "PROXY UNKNOWN\r\n", PROXY_DONE, 15,
		  PROXY_UNKNOWN, NULL, 0, NULL },
		{ "v1 UNKNOWN of 107 bytes", v1_max, PROXY_DONE, PROXY_V1_MAX,
		  PROXY_UNKNOWN, NULL, 0, NULL },
		{ "v2 TCP4", v2(0x21, 0x11, V4_BLOCK), PROXY_DONE, 28,
		  PROXY_CLIENT, "192.0.2.7", 51012, NULL },
		{ "v2 TCP6", v2(0x21, 0x21, v6_block()), PROXY_DONE, 52,
		  PROXY_CLIENT, "2001:db8::7", 51012, NULL },
		{ "v2 TCP4 with TLVs", v2(0x21, 0x11, V4_BLOCK + tlvs),
		  PROXY_DONE, 28 + (int)tlvs.size(), PROXY_CLIENT,
		  "192.0.2.7", 51012, NULL },
		{ "v2 LOCAL, no addresses", v2(0x20, 0x00, ""), PROXY_DONE, 16,
		  PROXY_LOCAL, NULL, 0, NULL },
		{ "v2 LOCAL with addresses, ignored", v2(0x20, 0x11, V4_BLOCK),
		  PROXY_DONE, 28, PROXY_LOCAL, NULL, 0, NULL },
		{ "v2 PROXY UNSPEC", v2(0x21, 0x00, ""), PROXY_DONE, 16,
		  PROXY_UNKNOWN, NULL, 0, NULL },
		{ "v2 PROXY UNIX", v2(0x21, 0x31, std::string(216, 'u')),
		  PROXY_DONE, 232, PROXY_UNKNOWN, NULL, 0, NULL },
		{ "v2 length beyond what the parser sees",
		  v2(0x21, 0x11, V4_BLOCK + std::string(300, 'x')), PROXY_DONE,
		  328, PROXY_CLIENT, "192.0.2.7", 51012, NULL },

		{ "v1 too long", "PROXY UNKNOWN " + std::string(100, 'x') + "\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "line too long" },
		{ "v1 one byte past the limit",
		  "PROXY UNKNOWN ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff "
		  "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 065535 65535\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "line too long" },
		{ "a plain chat login", "guest\n" + std::string(250, '\0'),
		  PROXY_BAD, 0, 0, NULL, 0, "bad signature" },
		{ "v1 signature in lower case", "proxy TCP4 1.2.3.4 5.6.7.8 1 2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "bad signature" },
		{ "v1 without its space", "PROXYTCP4\r\n", PROXY_BAD, 0, 0, NULL,
		  0, "bad signature" },
		{ "v1 line end without CR", "PROXY TCP4 1.2.3.4 5.6.7.8 1 2\n",
		  PROXY_BAD, 0, 0, NULL, 0, "line break without carriage return" },
		{ "v1 CR inside", "PROXY TCP4\r 1.2.3.4\r\n", PROXY_BAD, 0, 0,
		  NULL, 0, "carriage return without line break" },
		{ "v1 unknown protocol", "PROXY UDP4 1.2.3.4 5.6.7.8 1 2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "unknown protocol" },
		{ "v1 UNKNOWN run on", "PROXY UNKNOWNX\r\n", PROXY_BAD, 0, 0,
		  NULL, 0, "unknown protocol" },
		{ "v1 no protocol", "PROXY \r\n", PROXY_BAD, 0, 0, NULL, 0,
		  "no protocol" },
		{ "v1 missing port", "PROXY TCP4 1.2.3.4 5.6.7.8 1\r\n", PROXY_BAD,
		  0, 0, NULL, 0, "missing field" },
		{ "v1 two spaces", "PROXY TCP4 1.2.3.4  5.6.7.8 1 2\r\n", PROXY_BAD,
		  0, 0, NULL, 0, "missing field" },
		{ "v1 junk before its CRLF", "PROXY TCP4 1.2.3.4 5.6.7.8 1 2 x\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "bytes after the last field" },
		{ "v1 trailing space", "PROXY TCP4 1.2.3.4 5.6.7.8 1 2 \r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "bytes after the last field" },
		{ "v1 TCP4 with IPv6 addresses", "PROXY TCP4 ::1 ::1 1 2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "address family does not match" },
		{ "v1 TCP6 with an IPv4 source", "PROXY TCP6 1.2.3.4 ::1 1 2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "address family does not match" },
		{ "v1 address of a name", "PROXY TCP4 localhost 5.6.7.8 1 2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "bad address" },
		{ "v1 address with a NUL", bytes({}) + "PROXY TCP4 1.2.3.4" +
		  std::string(1, '\0') + "9 5.6.7.8 1 2\r\n", PROXY_BAD, 0, 0, NULL,
		  0, "bad address" },
		{ "v1 address of 46 characters",
		  "PROXY TCP6 ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.0255 ::1 1 2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "bad address" },
		{ "v1 octet too large", "PROXY TCP4 1.2.3.256 5.6.7.8 1 2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "bad address" },
		{ "v1 port of six digits",
		  "PROXY TCP4 1.2.3.4 5.6.7.8 1 000002\r\n", PROXY_BAD, 0, 0,
		  NULL, 0, "bad port" },
		{ "v1 port too large", "PROXY TCP4 1.2.3.4 5.6.7.8 65536 2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "bad port" },
		{ "v1 port with a sign", "PROXY TCP4 1.2.3.4 5.6.7.8 1 +2\r\n",
		  PROXY_BAD, 0, 0, NULL, 0, "bad port" },
		{ "v2 bad signature", "\r\n\r\n" + std::string(1, '\0') +
		  "\r\nQUIX\n" + bytes({ 0x21, 0x11, 0, 12 }) + V4_BLOCK,
		  PROXY_BAD, 0, 0, NULL, 0, "bad signature" },
		{ "v2 version 1", v2(0x11, 0x11, V4_BLOCK), PROXY_BAD, 0, 0, NULL,
		  0, "bad version" },
		{ "v2 command 2", v2(0x22, 0x11, V4_BLOCK), PROXY_BAD, 0, 0, NULL,
		  0, "bad command" },
		{ "v2 TCP4 length short of its block", v2(0x21, 0x11, V4_BLOCK, 11),
		  PROXY_BAD, 0, 0, NULL, 0, "length too short for the addresses" },
		{ "v2 TCP6 with the length of TCP4", v2(0x21, 0x21, V4_BLOCK),
		  PROXY_BAD, 0, 0, NULL, 0, "length too short for the addresses" },
		{ "v2 UDP", v2(0x21, 0x12, V4_BLOCK), PROXY_BAD, 0, 0, NULL, 0,
		  "unsupported family or transport" },
		{ "v2 family 4", v2(0x21, 0x41, V4_BLOCK), PROXY_BAD, 0, 0, NULL,
		  0, "unsupported family or transport" },
	};
}

/* The parser on exactly these bytes, in a block of their size so that a
 * read past them shows under the sanitizer. */
int parse(const std::string &in, size_t len, proxy_source *src)
{
	// Sized by len, not by the string, as callers also pass prefixes; len must not exceed
	// in.size(). An empty input still gets one byte, left unset, while the parser is told 0.
	std::unique_ptr<unsigned char[]> buf(new unsigned char[len ? len : 1]);
	for (size_t i = 0; i < len; i++)
		buf[i] = (unsigned char)in[i];
	return proxy_header(buf.get(), (int)len, src);
}

std::string address_text(const proxy_source &src)
{
	char text[INET6_ADDRSTRLEN];
	return inet_ntop(src.family, src.addr, text, sizeof text) ? text : "";
}

void expect_whole(const header_case &c, const std::string &in)
{
	proxy_source src;
	int r = parse(in, in.size(), &src);

	// Checked first because the result says which fields of src to read. A failure returns from
	// this helper only, so the caller's loop still goes on to the next row.
	ASSERT_EQ(r, c.result);
	if (r == PROXY_BAD) {
		EXPECT_STREQ(src.reason, c.reason);
		return;
	}
	EXPECT_EQ(src.size, c.size);
	EXPECT_EQ(src.command, c.command);
	// In the other rows c.source is NULL, which must not be compared with a std::string.
	if (c.command == PROXY_CLIENT) {
		EXPECT_EQ(address_text(src), c.source);
		EXPECT_EQ(src.port, c.port);
	}
}

TEST(ProxyHeader, TableWhole)
{
	for (const header_case &c : cases()) {
		SCOPED_TRACE(c.what);
		expect_whole(c, c.in);
	}
}

/* The chat's first bytes may come in the same read: they are left after
 * the header, whatever they are, even another header. A broken header
 * stays broken whatever follows. */
TEST(ProxyHeader, TableWithTheChatBehind)
{
	for (const std::string &after :
	     { std::string("guest\n") + std::string(250, '\0'),
	       std::string("PROXY TCP4 6.6.6.6 5.6.7.8 1 2\r\n"),
	       std::string(1, '\0') }) {
		for (const header_case &c : cases()) {
			SCOPED_TRACE(c.what);
			// The expected size stays that of the header: the 42 bytes of the plain TCP4 line must
			// be reported as 42 with 256 more behind them.
			expect_whole(c, c.in + after);
		}
	}
}

/* As it arrives a byte at a time: every piece of a good header asks for
 * more (up to the bytes the parser needs, for a version 2 header with
 * TLVs); a bad one asks for more until it says no, then keeps saying no. */
TEST(ProxyHeader, TableByteByByte)
{
	for (const header_case &c : cases()) {
		SCOPED_TRACE(c.what);
		bool refused = false;

		// Stops one byte short of the whole input, which TableWhole covers.
		for (size_t n = 0; n < c.in.size(); n++) {
			// A new proxy_source each time, and parsing restarts from the first byte: nothing is
			// carried over from the shorter prefix.
			proxy_source src;
			int r = parse(c.in, n, &src);

			if (c.result == PROXY_DONE) {
				// An early PROXY_DONE must already give the full size of the header, counting the
				// bytes yet to arrive, or a caller could not tell where the chat begins.
				if (r == PROXY_DONE) {
					/* Only TLVs may be missing. */
					EXPECT_EQ(src.size, c.size);
					EXPECT_GE(n, (size_t)PROXY_V2_HEAD);
					continue;
				}
				ASSERT_EQ(r, PROXY_MORE) << "at " << n;
				continue;
			}
			// No prefix of a broken header may be accepted, as a caller would act on it before the
			// faulty part came.
			ASSERT_NE(r, PROXY_DONE) << "at " << n;
			if (refused) {
				ASSERT_EQ(r, PROXY_BAD) << "at " << n;
			}
			// May still be false when the loop ends, since some headers are broken only by their
			// last byte. Once true it stays true, because the check above stops the test on
			// anything but PROXY_BAD.
			refused = r == PROXY_BAD;
		}
	}
}

/* No byte past the parser's limit is looked at, however many are given. */
TEST(ProxyHeader, NoMoreThanItNeeds)
{
	std::string in = "PROXY UNKNOWN " + std::string(PROXY_PARSE_MAX * 2, 'x');
	proxy_source src;

	EXPECT_EQ(parse(in, in.size(), &src), PROXY_BAD);
	EXPECT_STREQ(src.reason, "line too long");
	// One byte under the longest line and no line end yet: the parser must still wait rather than
	// refuse.
	EXPECT_EQ(parse(in, PROXY_V1_MAX - 1, &src), PROXY_MORE);
	EXPECT_EQ(parse("", 0, &src), PROXY_MORE);
}

// A network as written on the command line and one peer to try against it. In rows that are not
// valid, peer is NULL and inside has no meaning.
struct net_case {
	const char *text;
	bool valid;
	const char *peer;	/* an address, IPv4 or IPv6 */
	bool inside;
};

TEST(ProxyNet, ParseAndMatch)
{
	const net_case table[] = {
		{ "127.0.0.1", true, "127.0.0.1", true },
		{ "127.0.0.1", true, "127.0.0.2", false },
		{ "127.0.0.1", true, "::ffff:127.0.0.1", true },
		{ "127.0.0.1", true, "::1", false },
		{ "10.1.0.0/16", true, "10.1.255.3", true },
		{ "10.1.0.0/16", true, "10.2.0.3", false },
		{ "10.1.0.0/16", true, "::ffff:10.1.9.9", true },
		{ "10.0.0.0/9", true, "10.127.0.1", true },
		{ "10.0.0.0/9", true, "10.128.0.1", false },
		{ "0.0.0.0/0", true, "203.0.113.9", true },
		{ "0.0.0.0/0", true, "2001:db8::1", false },
		{ "2001:db8::/32", true, "2001:db8:ffff::1", true },
		{ "2001:db8::/32", true, "2001:db9::1", false },
		{ "::1", true, "::1", true },
		{ "::/0", true, "::ffff:1.2.3.4", true },
		{ "fe80::/10", true, "febf::1", true },
		{ "fe80::/10", true, "fec0::1", false },
		{ "1.2.3.4/32", true, "1.2.3.4", true },
		{ "1.2.3.4/33", false, NULL, false },
		{ "::/129", false, NULL, false },
		{ "1.2.3.4/", false, NULL, false },
		{ "1.2.3.4/x", false, NULL, false },
		{ "1.2.3.4/-1", false, NULL, false },
		{ "1.2.3", false, NULL, false },
		{ "localhost", false, NULL, false },
		{ "", false, NULL, false },
		{ "/8", false, NULL, false },
		{ "1.2.3.4 ", false, NULL, false },
		{ "0000:0000:0000:0000:0000:0000:0000:0000:0000/8", false, NULL,
		  false },
	};

	for (const net_case &c : table) {
		SCOPED_TRACE(c.text);
		proxy_net net;

		ASSERT_EQ(proxy_net_parse(c.text, &net), c.valid ? 0 : -1);
		// A refused text leaves no network to match against, and there is no peer to convert.
		if (!c.valid)
			continue;
		unsigned char addr[16];
		int family = inet_pton(AF_INET, c.peer, addr) == 1 ? AF_INET : AF_INET6;
		if (family == AF_INET6) {
			ASSERT_EQ(inet_pton(AF_INET6, c.peer, addr), 1);
		}
		EXPECT_EQ(proxy_net_has(&net, family, addr), c.inside ? 1 : 0);
	}
	proxy_net net;
	EXPECT_EQ(proxy_net_parse(NULL, &net), -1);
}

}
