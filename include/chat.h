#ifndef CHAT_H
#define CHAT_H

/*
 * The chat's wire protocol, shared by server and client: both must agree
 * on every size, word and offset here, and on the rules that turn a
 * frame's text into a name or an argument, or a command line's text into
 * a port.
 *
 * A frame is FRAME_SIZE bytes with no header; its text runs to its first
 * NUL, or is all FRAME_SIZE bytes when they hold none. The first frame of
 * a connection is the login; every later one is a command when its text
 * begins with a command word, an ordinary message otherwise. Every message
 * frame but CHAT_EXIT is answered with the ACK_SIZE bytes of ACK_TEXT.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes in one frame. */
#define FRAME_SIZE 256

/* The acknowledgement: these bytes, no terminator. */
#define ACK_TEXT "ACK"
#define ACK_SIZE 3

/* Each command word, the number of its bytes that are compared, and the
 * offset of its argument: the byte between word and argument is skipped
 * unexamined. */
#define CHAT_EXIT "/exit"
#define CHAT_EXIT_LEN 5
#define CHAT_NICK "/nick"
#define CHAT_NICK_LEN 5
#define CHAT_NICK_ARG 6
#define CHAT_ME "/me"
#define CHAT_ME_LEN 3
#define CHAT_ME_ARG 4

/* Bytes in the longest name: a login text of a whole frame less one. */
#define CHAT_NAME_MAX (FRAME_SIZE - 1)

/* The highest port number. */
#define CHAT_PORT_MAX 65535

/*
 * How many leading bytes of a text of len bytes make a name: all but the
 * last, whatever it is (normally the line end), and none of an empty
 * text. Both sides take the name this way, so they keep the same name.
 */
static inline int chat_name_len(int len)
{
	return len > 0 ? len - 1 : 0;
}

/*
 * A command's argument in text, which holds len bytes before its NUL: the
 * bytes from offset at on, but never past the end of the text, so that a
 * text shorter than the command gives the empty argument and no byte after
 * the NUL is ever taken.
 */
static inline const char *chat_argument(const char *text, int len, int at)
{
	return text + (len < at ? len : at);
}

/*
 * The decimal number at *text: its digits are read and *text moved past
 * them. Returns the value, or -1 when no digit is there or the value
 * passes max, however many digits follow (nothing wraps round). The one
 * reader of numbers of both programs; each caller says what may come
 * before and after the digits.
 */
static inline long long chat_digits(const char **text, long long max)
{
	long long value = 0;
	const char *at = *text;

	if (*at < '0' || *at > '9')
		return -1;
	for (; *at >= '0' && *at <= '9'; at++) {
		value = value * 10 + (*at - '0');
		if (value > max)
			return -1;
	}
	*text = at;
	return value;
}

/*
 * The port in text, read leniently: bytes before the first digit are
 * skipped, each '-' among them flipping the sign, and bytes after the
 * digits are ignored ("x80" and "80x" are 80). Returns the port, 1 to
 * CHAT_PORT_MAX, or -1 when the number is outside that range however
 * many digits it has (no wrap-around), when there is no digit, or for
 * NULL.
 */
static inline int chat_port(const char *text)
{
	long long value;
	int negative = 0;

	if (!text)
		return -1;
	while (*text && (*text < '0' || *text > '9')) {
		if (*text == '-')
			negative = !negative;
		text++;
	}
	value = chat_digits(&text, CHAT_PORT_MAX);
	if (negative || value <= 0)
		return -1;
	return (int)value;
}

#ifdef __cplusplus
}
#endif

#endif
