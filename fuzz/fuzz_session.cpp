#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "server.h"

/*
 * Arbitrary bytes cut into frames (the last one zero-filled, as the session
 * leaves the bytes that never arrived), the first one the login. Each
 * frame's log entry, acknowledgement and end are checked against the
 * protocol's rules, written here from scratch; every entry is also checked
 * for what the log's reader relies on: it is made of whole lines, each line
 * names its speaker, and no byte of it but tab and the line end is a
 * control byte.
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

session_out out;
char spill[SESSION_LINE_SIZE];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	session s = {};
	char frame[FRAME_SIZE + 1];
	size_t pos = 0;
	std::string name;

	out.spill = spill;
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
			name = less_last(text);
			who = shown_name(name);
			check(out, "***" + who + " connected.\n", 0, 0);
			check_lines(out, "***" + who + " ");
		} else if (text.compare(0, CHAT_EXIT_LEN, CHAT_EXIT) == 0) {
			session_frame(&s, frame, &out);
			check(out, "***" + who + " disconnected.\n", 0, 1);
			check_lines(out, "***" + who + " ");
			return 0;
		} else if (text.compare(0, CHAT_NICK_LEN, CHAT_NICK) == 0) {
			session_frame(&s, frame, &out);
			std::string next = less_last(from(text, CHAT_NICK_ARG));
			check(out, who + " has changed to: " + shown_name(next) + "\n", 1, 0);
			check_lines(out, who + " ");
			name = next;
		} else if (text.compare(0, CHAT_ME_LEN, CHAT_ME) == 0) {
			session_frame(&s, frame, &out);
			check(out, entry("***" + who + " ", from(text, CHAT_ME_ARG)), 1, 0);
			check_lines(out, "***" + who + " ");
		} else {
			session_frame(&s, frame, &out);
			check(out, entry(who + ": ", text), 1, 0);
			check_lines(out, who + ": ");
		}
		if (name != s.name)
			abort();
	}
	session_depart(&s, 0, &out);
	check(out, "***" + shown_name(name) + " disconnected.\n", 0, 1);
	return 0;
}
