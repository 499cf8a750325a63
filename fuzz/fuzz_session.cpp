#include <arpa/inet.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "proxy.h"
#include "server.h"

/*
 * Arbitrary bytes cut into frames (the last one zero-filled, as the session
 * leaves the bytes that never arrived), the first one the login. Each
 * frame's log entry, acknowledgement and end are checked against the
 * protocol's rules, written here from scratch; every entry is also checked
 * for what the log's reader relies on: it is made of whole lines, each line
 * names its speaker, and no byte of it but tab and the line end is a
 * control byte. The same frames also go through a session that writes
 * JSON entries: each must be one line of well-formed UTF-8 that fits one
 * write, with no control byte, whose name and text, decoded as a JSON
 * reader decodes them (the \udcXX escapes as the bytes they stand for),
 * are exactly the bytes that were sent.
 */
namespace {

std::string text_of(const char *frame)
{
	size_t n = 0;
	while (n < FRAME_SIZE && frame[n])
		n++;
	return std::string(frame, n);
}

std::string less_last(const std::string &s)
{
	return s.empty() ? s : s.substr(0, s.size() - 1);
}

std::string from(const std::string &s, size_t k)
{
	return s.size() > k ? s.substr(k) : std::string();
}

/* A byte as the log shows it: caret notation for the controls. */
std::string shown(unsigned char c)
{
	if (c == 0x7f)
		return "^?";
	if (c < 0x20 && c != '\t')
		return std::string("^") + (char)(c + 0x40);
	return std::string(1, (char)c);
}

std::string shown_name(const std::string &name)
{
	std::string out;
	for (unsigned char c : name)
		out += shown(c);
	return out;
}

/* A text after its prefix: one line per line of the text (a last line
 * end ends the last line, it does not start an empty one), each with the
 * prefix. */
std::string entry(const std::string &prefix, const std::string &text)
{
	std::string out = prefix;

	out.reserve(prefix.size() + text.size() * (prefix.size() + 2) + 1);
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '\n') {
			out += '\n';
			if (i + 1 < text.size())
				out += prefix;
		} else {
			out += shown((unsigned char)text[i]);
		}
	}
	if (text.empty() || text.back() != '\n')
		out += '\n';
	return out;
}

/* Whole lines, each starting with speaker, no control byte but tab and
 * the line ends. */
void check_lines(const session_out &out, const std::string &speaker)
{
	const char *line = out.line;
	size_t len = (size_t)out.len;

	if (len == 0 || line[len - 1] != '\n')
		abort();
	for (size_t at = 0; at < len;) {
		if (len - at < speaker.size() ||
		    memcmp(line + at, speaker.data(), speaker.size()) != 0)
			abort();
		const void *end = memchr(line + at, '\n', len - at);
		at = (size_t)((const char *)end - line) + 1;
	}
	for (size_t i = 0; i < len; i++) {
		unsigned char c = (unsigned char)line[i];

		if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f)
			abort();
	}
}

void check(const session_out &out, const std::string &line, int ack, int end)
{
	if (out.len != (int)line.size() || memcmp(out.line, line.data(), line.size()) != 0 ||
	    out.ack != ack || out.end != end)
		abort();
}

/* Whether s is well-formed UTF-8, by the table of RFC 3629. */
bool utf8_ok(const std::string &s)
{
	for (size_t i = 0; i < s.size();) {
		unsigned char c = (unsigned char)s[i];
		size_t n = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 :
			   c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
		unsigned char lo = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
		unsigned char hi = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;

		if (!n || i + n > s.size())
			return false;
		for (size_t k = 1; k < n; k++) {
			unsigned char b = (unsigned char)s[i + k];
			if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xbf))
				return false;
		}
		i += n;
	}
	return true;
}

int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	abort();
}

/* The JSON string whose opening quote is just before line[*at], decoded
 * to bytes, a lone low surrogate U+DC80 to U+DCFF as the byte it stands
 * for; *at is left after the closing quote. */
std::string json_string(const std::string &line, size_t *at)
{
	std::string out;
	size_t i = *at;

	for (;;) {
		if (i >= line.size())
			abort();
		unsigned char c = (unsigned char)line[i++];
		if (c == '"')
			break;
		if (c < 0x20)
			abort();
		if (c != '\\') {
			out += (char)c;
			continue;
		}
		char e = line.at(i++);
		static const char names[] = "\"\\/bfnrt";
		static const char bytes[] = "\"\\/\b\f\n\r\t";
		const char *plain = e ? strchr(names, e) : NULL;
		if (plain) {
			out += bytes[plain - names];
			continue;
		}
		if (e != 'u' || i + 4 > line.size())
			abort();
		unsigned code = 0;
		for (int k = 0; k < 4; k++)
			code = code * 16 + (unsigned)hex_digit(line[i++]);
		if (code >= 0xdc80 && code <= 0xdcff)
			out += (char)(code & 0xff);
		else if (code < 0x80)
			out += (char)code;
		else if (code < 0x800) {
			out += (char)(0xc0 | code >> 6);
			out += (char)(0x80 | (code & 0x3f));
		} else
			abort();	/* nothing else needs an escape */
	}
	*at = i;
	return out;
}

/* The JSON entry in out: kind, name and, when key is not empty, the value
 * of key, each as it must be; and the whole of it as a reader needs it. */
/* The peer that the JSON entries must show: the balancer's, or the
 * client that a PROXY header named. */
std::string want_peer = "192.0.2.7";
int want_port = 51012;

void check_json(const session_out &out, const std::string &kind,
		const std::string &name, const std::string &key,
		const std::string &value, int ack, int end)
{
	std::string line(out.line, (size_t)out.len);
	const std::string head = "{\"time\":\"1970-01-01T00:00:00.000Z\",\"kind\":\"" +
				 kind + "\",\"pid\":4711,\"peer\":\"" + want_peer +
				 "\",\"port\":" + std::to_string(want_port) +
				 ",\"name\":\"";

	if (line.size() > LOG_WRITE_MAX || line.compare(0, head.size(), head) ||
	    line.find('\n') != line.size() - 1 || !utf8_ok(line) ||
	    out.ack != ack || out.end != end)
		abort();
	for (unsigned char c : line)
		if ((c < 0x20 && c != '\n') || c == 0x7f)
			abort();
	size_t at = head.size();
	if (json_string(line, &at) != name)
		abort();
	std::string tail = key.empty() ? "}\n" : ",\"" + key + "\":\"";
	if (line.compare(at, tail.size(), tail))
		abort();
	if (!key.empty()) {
		at += tail.size();
		if (json_string(line, &at) != value || line.substr(at) != "}\n")
			abort();
	}
}

session_out out;
session_out jout;
char spill[SESSION_LINE_SIZE];
char jspill[SESSION_LINE_SIZE];

/* One session on the bytes at data, its peer at peer and port. */
void drive(const uint8_t *data, size_t size, const char *peer, int port)
{
	session s = {};
	session js = {};
	char frame[FRAME_SIZE + 1];
	size_t pos = 0;
	std::string name;

	out.spill = spill;
	jout.spill = jspill;
	js.json = 1;
	js.pid = 4711;
	strcpy(js.peer, peer);
	js.peer_port = port;
	want_peer = peer;
	want_port = port;
	/* A frame depends on earlier ones only through the name: longer
	 * inputs would find nothing new, only slow the search down. */
	if (size > 16 * FRAME_SIZE)
		size = 16 * FRAME_SIZE;
	for (int k = 0; pos < size || k == 0; k++) {
		size_t n = size - pos < FRAME_SIZE ? size - pos : FRAME_SIZE;
		memset(frame, 0, sizeof frame);
		memcpy(frame, data + pos, n);
		pos += n;
		std::string text = text_of(frame);
		std::string who = shown_name(name);

		if (k == 0) {
			session_login(&s, frame, &out);
			session_login(&js, frame, &jout);
			name = less_last(text);
			who = shown_name(name);
			check(out, "***" + who + " connected.\n", 0, 0);
			check_lines(out, "***" + who + " ");
			check_json(jout, "login", name, "", "", 0, 0);
		} else if (text.compare(0, CHAT_EXIT_LEN, CHAT_EXIT) == 0) {
			session_frame(&s, frame, &out);
			session_frame(&js, frame, &jout);
			check(out, "***" + who + " disconnected.\n", 0, 1);
			check_lines(out, "***" + who + " ");
			check_json(jout, "exit", name, "", "", 0, 1);
			return;
		} else if (text.compare(0, CHAT_NICK_LEN, CHAT_NICK) == 0) {
			session_frame(&s, frame, &out);
			session_frame(&js, frame, &jout);
			std::string next = less_last(from(text, CHAT_NICK_ARG));
			check(out, who + " has changed to: " + shown_name(next) + "\n", 1, 0);
			check_lines(out, who + " ");
			check_json(jout, "nick", name, "new_name", next, 1, 0);
			name = next;
		} else if (text.compare(0, CHAT_ME_LEN, CHAT_ME) == 0) {
			session_frame(&s, frame, &out);
			session_frame(&js, frame, &jout);
			check(out, entry("***" + who + " ", from(text, CHAT_ME_ARG)), 1, 0);
			check_lines(out, "***" + who + " ");
			check_json(jout, "emote", name, "text", from(text, CHAT_ME_ARG), 1, 0);
		} else {
			session_frame(&s, frame, &out);
			session_frame(&js, frame, &jout);
			check(out, entry(who + ": ", text), 1, 0);
			check_lines(out, who + ": ");
			check_json(jout, "message", name, "text", text, 1, 0);
		}
		if (name != s.name)
			abort();
	}
	session_depart(&s, DEPART_PEER, &out);
	session_depart(&js, DEPART_PEER, &jout);
	check(out, "***" + shown_name(name) + " disconnected.\n", 0, 1);
	check_json(jout, "closed", name, "reason", "peer", 0, 1);
}

/* The client that a header names, as the log shows it: a mapped IPv4
 * address as plain IPv4. */
std::string client_text(const proxy_source &src)
{
	char text[INET6_ADDRSTRLEN];
	static const unsigned char mapped[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };

	if (src.family == AF_INET6 && !memcmp(src.addr, mapped, 12))
		return inet_ntop(AF_INET, src.addr + 12, text, sizeof text);
	return inet_ntop(src.family, src.addr, text, sizeof text);
}

} // namespace

/*
 * The bytes as a direct connection's, then, when they begin with a whole
 * PROXY header, as a proxied one's: the frames start right after the
 * header's stated length, and the entries show the client it names (the
 * balancer's own address for UNKNOWN). A LOCAL header, or bytes that are
 * no header, never reach the chat.
 */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	proxy_source src;

	drive(data, size, "192.0.2.7", 51012);
	if (proxy_header(data, (int)std::min(size, (size_t)PROXY_PARSE_MAX), &src) !=
		    PROXY_DONE ||
	    src.command == PROXY_LOCAL || (size_t)src.size > size)
		return 0;
	if (src.command == PROXY_UNKNOWN) {
		drive(data + src.size, size - (size_t)src.size, "192.0.2.7", 51012);
		return 0;
	}
	std::string client = client_text(src);
	drive(data + src.size, size - (size_t)src.size, client.c_str(), src.port);
	return 0;
}
