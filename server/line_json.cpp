#include "server.h"

namespace {

const char hex[] = "0123456789abcdef";

void escape(struct session_out *out, unsigned hi, unsigned char c)
{
	const char *code = hi ? "\\udc" : "\\u00";

	for (int i = 0; i < 4; i++)
		out->line[out->len++] = code[i];
	out->line[out->len++] = hex[c >> 4];
	out->line[out->len++] = hex[c & 15];
}

/* Bytes of the well-formed UTF-8 sequence at s (at most left of them), or
 * 0 when none starts there. The bounds of the second byte keep out the
 * overlong forms, the surrogates and what lies past U+10FFFF. */
int utf8_len(const unsigned char *s, int left)
{
	unsigned char c = s[0];
	unsigned char lo = 0x80;
	unsigned char hi = 0xbf;
	int n;

	if (c >= 0xc2 && c <= 0xdf)
		n = 2;
	else if (c >= 0xe0 && c <= 0xef)
		n = 3;
	else if (c >= 0xf0 && c <= 0xf4)
		n = 4;
	else
		return 0;
	if (c == 0xe0)
		lo = 0xa0;
	else if (c == 0xed)
		hi = 0x9f;
	else if (c == 0xf0)
		lo = 0x90;
	else if (c == 0xf4)
		hi = 0x8f;
	if (n > left || s[1] < lo || s[1] > hi)
		return 0;
	for (int i = 2; i < n; i++)
		if (s[i] < 0x80 || s[i] > 0xbf)
			return 0;
	return n;
}

}

/*
 * A strict JSON reader takes only UTF-8 and stops at a raw control byte;
 * a quote or a backslash passed through would end the string early and
 * let a name write fields of its own. DEL and the C1 controls are valid
 * but would reach the terminal that shows the log, so they are escaped
 * too. A byte that is not UTF-8 cannot go out as it is, and turning it
 * into U+FFFD would lose it: the low surrogates U+DC80 to U+DCFF stand for
 * those bytes, and a reader gets the exact bytes back (Python:
 * s.encode("utf-8", "surrogateescape")).
 */
void line_json(struct session_out *out, const char *str, int max)
{
	const unsigned char *s = (const unsigned char *)str;

	for (int i = 0; i < max && s[i];) {
		unsigned char c = s[i];
		int n;

		if (out->len > out->size - JSON_BYTE_MAX) {
			out->cut = 1;
			return;
		}
		i++;
		if (c == '"' || c == '\\') {
			out->line[out->len++] = '\\';
			out->line[out->len++] = (char)c;
		} else if (c == '\n' || c == '\t' || c == '\r') {
			out->line[out->len++] = '\\';
			out->line[out->len++] = c == '\n' ? 'n' :
						c == '\t' ? 't' : 'r';
		} else if (c < 0x20 || c == 0x7f) {
			escape(out, 0, c);
		} else if (c < 0x80) {
			out->line[out->len++] = (char)c;
		} else if (!(n = utf8_len(s + i - 1, max - i + 1))) {
			escape(out, 1, c);
		} else if (c == 0xc2 && s[i] < 0xa0) {
			escape(out, 0, s[i]);
			i++;
		} else {
			out->line[out->len++] = (char)c;
			for (int k = 1; k < n; k++)
				out->line[out->len++] = (char)s[i++];
		}
	}
}
