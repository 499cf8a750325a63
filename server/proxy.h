#ifndef PROXY_H
#define PROXY_H

/*
 * The PROXY protocol header that a load balancer (HAProxy's send-proxy and
 * send-proxy-v2, nginx's proxy_protocol) sends ahead of its client's
 * bytes, so that the server learns the client's address rather than the
 * balancer's. Version 1 is one text line:
 *
 *   "PROXY TCP4|TCP6 SRC DST SPORT DPORT\r\n"   or   "PROXY UNKNOWN...\r\n"
 *
 * at most PROXY_V1_MAX bytes; version 2 is binary: PROXY_V2_SIG, a
 * version/command byte, a family/transport byte, a 2-byte big-endian
 * length, then that many bytes: the addresses and ports of the family,
 * then TLVs, which are skipped. Everything after the header belongs to the
 * connection's own protocol.
 *
 * The parser is pure: it is handed the bytes read so far and says whether
 * they are the start of a header, a whole header or no header at all. Its
 * caller reads no byte past the header's stated length, so the client's
 * first bytes stay where the session reads them.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* The longest version 1 header, its "\r\n" included. */
#define PROXY_V1_MAX 107

/* The version 2 signature and the bytes up to and with the length. */
#define PROXY_V2_SIG "\r\n\r\n\0\r\nQUIT\n"
#define PROXY_V2_SIG_SIZE 12
#define PROXY_V2_HEAD 16

/* Address blocks of version 2: IPv4, IPv6 and UNIX (two paths). */
#define PROXY_V2_INET 12
#define PROXY_V2_INET6 36
#define PROXY_V2_UNIX 216

/*
 * Bytes the parser may need to see at once: a version 1 line, or a version
 * 2 head with the largest address block. TLVs after the addresses need not
 * be shown to it.
 */
#define PROXY_PARSE_MAX (PROXY_V2_HEAD + PROXY_V2_UNIX)

/* Results of proxy_header. */
#define PROXY_MORE 0	/* the start of a header; more bytes are needed */
#define PROXY_DONE 1	/* a whole header; see struct proxy_source */
#define PROXY_BAD (-1)	/* not a valid header; see reason */

/* What a header says. */
#define PROXY_CLIENT 1	/* a proxied client: family, addr and port */
#define PROXY_LOCAL 2	/* version 2 LOCAL: the balancer's own
			 * connection (a health check); no address */
#define PROXY_UNKNOWN 3	/* version 1 UNKNOWN, or version 2 with no
			 * internet address (UNSPEC, UNIX): the client
			 * is not known, the connection's own peer stands */

struct proxy_source {
	int size;		/* PROXY_DONE: bytes of the whole header */
	int command;		/* PROXY_DONE: PROXY_CLIENT, _LOCAL or
				 * _UNKNOWN */
	int family;		/* PROXY_CLIENT: AF_INET or AF_INET6 */
	unsigned char addr[16];	/* PROXY_CLIENT: the source address in
				 * network order, 4 bytes for AF_INET */
	int port;		/* PROXY_CLIENT: the source port */
	const char *reason;	/* PROXY_BAD: why, a static English phrase
				 * without a line end */
};

/*
 * Parses the len bytes at buf, the first bytes of a connection, as a PROXY
 * header of either version. Returns:
 * - PROXY_MORE when they are the start of a header that is not whole yet
 *   (len is below PROXY_PARSE_MAX then);
 * - PROXY_DONE when a whole header has been seen: src->size is its length
 *   and src->command what it says. The bytes past src->size, when len is
 *   larger, are the connection's own. src->size can exceed len for version
 *   2 only: the bytes between are TLVs, which the caller reads and drops,
 *   no more;
 * - PROXY_BAD with src->reason for bytes that no header starts with: a bad
 *   signature, version or command, a version 1 line longer than
 *   PROXY_V1_MAX, a field of it that is missing, extra or ill-formed, an
 *   address that does not match the family named, a version 2 length too
 *   short for its addresses, an unknown family or a transport other than
 *   a stream.
 * Reads at most len and at most PROXY_PARSE_MAX bytes of buf; a buf of
 * len 0 gives PROXY_MORE. src is written in all cases; buf and src must
 * not be NULL.
 */
int proxy_header(const unsigned char *buf, int len, struct proxy_source *src);

/* What read_proxy_header gives besides PROXY_DONE and PROXY_BAD. */
#define PROXY_CLOSED (-2)	/* the connection ended (or failed) first */
#define PROXY_LATE (-3)		/* no whole header within the time */

/*
 * Reads the PROXY header that starts the connection fd, and not one byte
 * more: what follows is the client's, left for the session to read.
 * Bytes are looked at where they wait (MSG_PEEK) and taken only as far as
 * the header goes. Waits at most timeout_ms in all (0 or less: no limit).
 * Returns PROXY_DONE with src as proxy_header gives it; PROXY_BAD with
 * src->reason; PROXY_CLOSED or PROXY_LATE with src->reason NULL when no
 * byte had come, else a phrase that says the header was cut short or
 * late. A signal that comes meanwhile does not end the wait.
 */
int read_proxy_header(int fd, long long timeout_ms, struct proxy_source *src);

/* A network of --proxy-from: the first prefix bits of addr. */
struct proxy_net {
	int family;		/* AF_INET or AF_INET6 */
	unsigned char addr[16];	/* network order, 4 bytes for AF_INET */
	int prefix;		/* bits, 0 to 32 or 0 to 128 */
};

/*
 * Reads "ADDRESS" or "ADDRESS/PREFIX" (an IPv4 address in dotted decimal
 * or an IPv6 address, the prefix in decimal digits, at most 32 or 128;
 * without it the address alone) into net. Returns 0, or -1 for any other
 * text (NULL included), net then unspecified.
 */
int proxy_net_parse(const char *text, struct proxy_net *net);

/*
 * 1 when the address addr of family (AF_INET: 4 bytes, AF_INET6: 16) is
 * inside net, else 0. An IPv4 address mapped into IPv6 (::ffff:a.b.c.d),
 * as a listener on both families sees its IPv4 peers, is taken as the
 * IPv4 address.
 */
int proxy_net_has(const struct proxy_net *net, int family,
		  const unsigned char *addr);

#ifdef __cplusplus
}
#endif

#endif
