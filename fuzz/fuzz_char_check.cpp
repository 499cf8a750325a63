#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menu.h"

/*
 * The terminal is a stand-in: descriptors 0 and 1 are /dev/null, so the
 * window size is whatever the target sets and the drawing goes nowhere.
 * The input is what the terminal sends: it is cut into keys as the menu
 * does, from reads of a fuzzed size, and the keys are checked against a
 * model of the cursor moves and the selection; Enter and Escape end the
 * process by contract and are skipped.
 */
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	int null = open("/dev/null", O_RDWR);

	if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0)
		abort();
	setenv("TERM", "xterm", 1);
	initialize_termcaps();
	return 0;
}

namespace {

struct model {
	int rows;
	int count;
	int cursor = 0;
	std::vector<int> selected;

	/* Column-major with `rows` rows; 0 rows put each element alone. */
	int per_column() const { return rows > 0 ? rows : 1; }

	void up() { if (cursor > 0) cursor--; }
	void down() { if (cursor + 1 < count) cursor++; }
	void left()
	{
		if (cursor >= per_column())
			cursor -= per_column();
	}
	void right()
	{
		int next = (cursor / per_column() + 1) * per_column();
		if (next >= count)
			return;
		cursor = std::min(next + cursor % per_column(), count - 1);
	}
	void space()
	{
		selected[cursor] = !selected[cursor];
		if (selected[cursor])
			down();
	}
};

} // namespace

namespace {

/* Cuts bytes into keys as the menu does: reads of `chunk` bytes, the start
 * of an unfinished escape sequence kept for the next read, and what is
 * left at the end taken as one key (the terminal fell silent). */
std::vector<std::string> cut(const std::string &bytes, size_t chunk)
{
	std::vector<std::string> keys;
	std::string pending;

	for (size_t at = 0; at <= bytes.size(); at += chunk) {
		bool last = at + chunk >= bytes.size();

		pending += bytes.substr(at, chunk);
		size_t used = 0;
		while (used < pending.size()) {
			int length = key_length(pending.data() + used,
						(int)(pending.size() - used));
			if (length == 0) {
				if (pending.size() - used >= MENU_KEY_MAX)
					abort();
				if (!last)
					break;
				length = (int)(pending.size() - used);
			}
			if (length < 0 || (size_t)length > pending.size() - used ||
			    length > MENU_KEY_MAX)
				abort();
			keys.push_back(pending.substr(used, (size_t)length));
			used += (size_t)length;
		}
		pending.erase(0, used);
		if (last)
			break;
	}
	if (!pending.empty())
		abort();
	return keys;
}

/* What no cut may do: lose or add a byte, let a key run into the next
 * one (only an escape sequence is longer than a byte, and it holds
 * nothing but printable bytes after its ESC), or split an arrow key. */
void check_keys(const std::string &bytes, const std::vector<std::string> &keys)
{
	std::string joined;

	for (const std::string &k : keys) {
		if (k.empty())
			abort();
		if (k.size() > 1 && k[0] != '\x1b')
			abort();
		for (size_t i = 1; i < k.size(); i++)
			if (k[i] < 0x20 || k[i] > 0x7e)
				abort();
		if (k.size() >= 3 && k[1] == '[' && k[2] >= 'A' && k[2] <= 'D' &&
		    k.size() != 3)
			abort();
		joined += k;
	}
	if (joined != bytes)
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char words[][4] = {"a", "bb", "ccc", "d", "ee", "f", "ggg", "h", "ii"};
	static char *argv[9];

	if (size < 2)
		return 0;
	model m;
	m.rows = data[0] % 5;
	m.count = (data[0] / 5) % 10;
	m.selected.assign((size_t)m.count, 0);
	for (int i = 0; i < 9; i++)
		argv[i] = words[i];

	gl_env.win.ws_row = (unsigned short)m.rows;
	gl_env.win.ws_col = 80;
	gl_env.cursor = 0;
	setup_elements(m.count, argv);
	show_elements();
	if (gl_env.too_small)
		abort();

	std::string bytes((const char *)data + 2, size - 2);
	std::vector<std::string> keys = cut(bytes, (size_t)data[1] % 64 + 1);
	check_keys(bytes, keys);
	/* However the reads fall, the keys are the same. */
	if (cut(bytes, bytes.size() + 1) != keys)
		abort();

	for (const std::string &raw : keys) {
		std::string key = raw.substr(0, raw.find('\0'));
		if (key == "\n" || key == "\x1b")
			continue;
		char_check(key.c_str());
		if (m.count > 0) {
			if (key == "\x1b[A")
				m.up();
			else if (key == "\x1b[B")
				m.down();
			else if (key == "\x1b[D")
				m.left();
			else if (key == "\x1b[C")
				m.right();
			else if (key == " ")
				m.space();
		}
		if (m.count > 0 && gl_env.cursor != m.cursor)
			abort();
		for (int e = 0; e < m.count; e++)
			if (gl_env.elements[e].selected != m.selected[(size_t)e])
				abort();
	}
	free(gl_env.elements);
	gl_env.elements = NULL;
	gl_env.count = 0;
	return 0;
}
