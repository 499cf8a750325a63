#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <time.h>
#include <unistd.h>
#include "program.h"

namespace {

/* How long the rest of an escape sequence may take after its ESC: a
 * terminal sends a key's sequence in one write, and Escape alone must end
 * the menu within a tenth of a second of the key. */
const long long sequence_wait_ms = 50;

struct named_key {
	const char *bytes;
	enum menu_key key;
};

/* The sequences of the usual terminals, in both cursor-key modes: a
 * terminal left in application mode sends ESC O A for up. */
const named_key fixed_keys[] = {
	{"\x1b[A", KEY_UP},       {"\x1bOA", KEY_UP},
	{"\x1b[B", KEY_DOWN},     {"\x1bOB", KEY_DOWN},
	{"\x1b[C", KEY_RIGHT},    {"\x1bOC", KEY_RIGHT},
	{"\x1b[D", KEY_LEFT},     {"\x1bOD", KEY_LEFT},
	{"\x1b[5~", KEY_PAGE_UP}, {"\x1b[6~", KEY_PAGE_DOWN},
	{"\x1b[H", KEY_HOME},     {"\x1bOH", KEY_HOME},
	{"\x1b[1~", KEY_HOME},    {"\x1b[7~", KEY_HOME},
	{"\x1b[F", KEY_END},      {"\x1bOF", KEY_END},
	{"\x1b[4~", KEY_END},     {"\x1b[8~", KEY_END},
	{"\x1b[Z", KEY_BACK_TAB},
	/* Alt and a letter, for a terminal multiplexer that keeps the
	 * control key of the same letter for itself. */
	{"\x1b" "a", KEY_SELECT_ALL},   {"\x1b" "A", KEY_SELECT_ALL},
	{"\x1b" "d", KEY_DESELECT_ALL}, {"\x1b" "D", KEY_DESELECT_ALL},
	{"\x1bt", KEY_INVERT},       {"\x1bT", KEY_INVERT},
};

/* The control keys: none of them is one that a terminal keeps for
 * itself while its signal keys are off (Ctrl-S and Ctrl-Q stay flow
 * control where the caller has it on). */
const struct {
	char byte;
	enum menu_key key;
} control_keys[] = {
	/* Enter sends CR, which a terminal in the caller's mode may have
	 * turned into LF (icrnl) or not (as readline's key bindings leave
	 * it): both are Enter, Ctrl-M and Ctrl-J alike. */
	{'\r', KEY_ENTER},         {'\n', KEY_ENTER},
	{'\x1b', KEY_ESCAPE},
	{' ', KEY_SPACE},          {'/', KEY_SEARCH},
	{'\x7f', KEY_BACKSPACE},   {'\b', KEY_BACKSPACE},
	{'\t', KEY_TAB},           {'\x03', KEY_INTERRUPT},
	{'\x1a', KEY_SUSPEND},     {'\x0c', KEY_REDRAW},
	{'\x0e', KEY_DOWN},        {'\x10', KEY_UP},
	{'\x01', KEY_SELECT_ALL},  {'\x04', KEY_DESELECT_ALL},
	{'\x14', KEY_INVERT},
	{'\x15', KEY_CLEAR_LINE},  {'\x17', KEY_DELETE_WORD},
};

/* The entry's own strings for the keys, where it has them. */
named_key entry_keys[8];
int entry_key_count;

void load_entry_keys(void)
{
	const named_key caps[] = {
		{"ku", KEY_UP},        {"kd", KEY_DOWN}, {"kl", KEY_LEFT},
		{"kr", KEY_RIGHT},     {"kP", KEY_PAGE_UP},
		{"kN", KEY_PAGE_DOWN}, {"kh", KEY_HOME}, {"@7", KEY_END},
	};

	for (const named_key &c : caps) {
		const char *bytes = term_string(c.bytes);

		if (bytes && bytes[0] == '\x1b' && bytes[1])
			entry_keys[entry_key_count++] = {bytes, c.key};
	}
}

/* A mouse report: SGR, ESC [ < button ; column ; row M (m for a
 * release), or the older ESC [ M and three bytes of 32 + each (a
 * terminal without SGR reports sends those); false for any other key.
 * Presses go to the view. */
bool mouse_report(const char *key, int length)
{
	int n[3] = {0, 0, 0};
	int i = 0;
	const char *p = key + 3;

	if (length == 6 && !memcmp(key, "\x1b[M", 3)) {
		int button = (unsigned char)key[3] - 32;

		/* Button 3 is a release. */
		if ((button & 0x43) != 3)
			view_mouse(button, (unsigned char)key[4] - 33,
				   (unsigned char)key[5] - 33);
		return true;
	}
	if (length < 4 || memcmp(key, "\x1b[<", 3))
		return false;
	for (; (*p >= '0' && *p <= '9') || *p == ';'; p++) {
		if (*p == ';') {
			if (++i > 2)
				return true;
		} else if (n[i] < 100000) {
			n[i] = n[i] * 10 + (*p - '0');
		}
	}
	if (*p == 'M' && i == 2 && n[1] > 0 && n[2] > 0)
		view_mouse(n[0], n[1] - 1, n[2] - 1);
	return true;
}

void act(const char *key, int length)
{
	enum menu_key k = key_of(key, length);

	if (k == KEY_NONE && mouse_report(key, length))
		return;

	/* A key that acts on the shown words finds those of the search
	 * typed. */
	if (!view_search_edits(k))
		view_search_settle(0);
	if (view_any_key(k))
		return;
	if (gl_view.editing)
		view_search_key(k, key);
	else if (k == KEY_BYTE && search_opens((unsigned char)key[0]))
		view_search_open(key);
	else
		view_key(k);
}

/* Hands each whole key at the front of buf (have bytes) to act, and all
 * that is left as one key when flush is set; returns how many bytes, the
 * start of an escape sequence, are kept at the front. */
int take_keys(char *buf, int have, bool flush)
{
	char key[MENU_KEY_MAX + 1];
	int at = 0;

	while (at < have) {
		int length = key_length(buf + at, have - at);

		if (length == 0) {
			if (!flush)
				break;
			length = have - at;
		}
		/* The older mouse report: three bytes follow ESC [ M, any
		 * bytes, which are no keys of their own. */
		if (gl_mouse && length == 3 && !memcmp(buf + at, "\x1b[M", 3)) {
			if (have - at < 6 && !flush)
				break;
			length = have - at < 6 ? have - at : 6;
		}
		memcpy(key, buf + at, (size_t)length);
		key[length] = '\0';
		at += length;
		act(key, length);
	}
	memmove(buf, buf + at, (size_t)(have - at));
	return have - at;
}

}

enum menu_key key_of(const char *key, int length)
{
	if (length == 1) {
		for (const auto &c : control_keys)
			if (key[0] == c.byte)
				return c.key;
		return KEY_BYTE;
	}
	for (const named_key &k : fixed_keys)
		if (!strcmp(key, k.bytes))
			return k.key;
	for (int i = 0; i < entry_key_count; i++)
		if (!strcmp(key, entry_keys[i].bytes))
			return entry_keys[i].key;
	return KEY_NONE;
}

namespace {

/* Draws afresh after a continue or a resize, caught while waiting. */
void draw_again(void)
{
	if (gl_taken_again) {
		gl_taken_again = 0;
		gl_resized = 0;
		enter_screen();
		view_show();
	} else if (gl_resized) {
		gl_resized = 0;
		if (gl_rows.rows)
			rows_follow();
		view_show();
	}
}

/* Takes the words that have come in; a failure ends the menu. */
void take_input(void)
{
	int from = gl_env.count;

	if (take_more_words() < 0) {
		frame_flush();
		restore_term();
		fail_words();
		exit(1);
	}
	view_more(from);
}

}

void read_keys(void)
{
	static const int between_keys[] = {SIGWINCH, SIGTSTP, SIGCONT};
	sigset_t drawing = gl_key_wait;
	/* Room for many keys, and more than the longest unfinished escape
	 * sequence kept from one read for the next. */
	char buf[256];
	int have = 0;
	long long deadline = 0;

	load_entry_keys();
	/* Resizes, stops and continues are taken only while waiting for a
	 * key (ppoll unblocks them atomically), so none is lost between the
	 * check and the wait, and none cuts into a drawing. */
	for (int sig : between_keys)
		sigaddset(&drawing, sig);
	sigprocmask(SIG_SETMASK, &drawing, NULL);
	for (;;) {
		struct pollfd in[2] = {{0, POLLIN, 0}, {gl_input, POLLIN, 0}};
		long long rest = deadline - now_ms();
		struct timespec wait = {(time_t)(rest / 1000),
					(long)(rest % 1000 * 1000000)};
		int ready;
		ssize_t n;
		int kept;

		/* The search typed runs between the keys; a key that comes
		 * in meanwhile is taken first, and the newest search wins. */
		view_search_settle(1);
		draw_again();
		/* Keys that came in while the terminal told where its
		 * cursor is. */
		kept = rows_keys(buf + have, (int)sizeof buf - have);
		if (kept > 0) {
			have = take_keys(buf, have + kept, false);
			deadline = now_ms() + sequence_wait_ms;
			continue;
		}
		/* What the keys, the words and the signals changed reaches
		 * the terminal before the wait. */
		frame_flush();
		/* The wait for the rest of a sequence runs from its last
		 * byte, whatever else comes in meanwhile (the words); when
		 * no more of it came, ESC was Escape, the rest an unknown
		 * key. */
		if (have && rest < 0) {
			have = take_keys(buf, have, true);
			continue;
		}
		ready = ppoll(in, gl_input >= 0 ? 2 : 1, have ? &wait : NULL,
			      &gl_key_wait);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready < 0)
			return;
		if (gl_input >= 0 && in[1].revents)
			take_input();
		if (!in[0].revents)
			continue;
		n = read(0, buf + have, sizeof buf - (size_t)have);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		have = take_keys(buf, have + (int)n, false);
		deadline = now_ms() + sequence_wait_ms;
	}
}
