#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "server.h"

/*
 * Arbitrary bytes cut into 256-byte frames (the last one zero-filled, as
 * the session leaves the bytes that never arrived), the first one the
 * login. Each frame's console line, acknowledgement and end are checked
 * against the protocol's rules, written here from scratch.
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

void check(const session_out &out, const std::string &line, int ack, int end)
{
	if (out.len != (int)line.size() || memcmp(out.line, line.data(), line.size()) != 0 ||
	    out.ack != ack || out.end != end)
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	session s;
	session_out out;
	char frame[FRAME_SIZE + 1];
	size_t pos = 0;
	std::string name;

	for (int k = 0; pos < size || k == 0; k++) {
		size_t n = size - pos < FRAME_SIZE ? size - pos : FRAME_SIZE;
		memset(frame, 0, sizeof frame);
		memcpy(frame, data + pos, n);
		pos += n;
		std::string text = text_of(frame);

		if (k == 0) {
			session_login(&s, frame, &out);
			name = less_last(text);
			check(out, "***" + name + " connected.\n", 0, 0);
		} else if (text.compare(0, 5, "/exit") == 0) {
			session_frame(&s, frame, &out);
			check(out, "***" + name + " disconnected.\n", 0, 1);
			return 0;
		} else if (text.compare(0, 5, "/nick") == 0) {
			session_frame(&s, frame, &out);
			std::string next = less_last(from(text, 6));
			check(out, name + " has changed to: " + next + "\n", 1, 0);
			name = next;
		} else if (text.compare(0, 3, "/me") == 0) {
			session_frame(&s, frame, &out);
			check(out, "***" + name + " " + from(text, 4), 1, 0);
		} else {
			session_frame(&s, frame, &out);
			check(out, name + ": " + text, 1, 0);
		}
		if (name != s.name)
			abort();
	}
	session_depart(&s, &out);
	check(out, "***" + name + " disconnected.\n", 0, 1);
	return 0;
}
