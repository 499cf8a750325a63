#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "menu.h"

/*
 * The terminal is a stand-in: descriptors 0 and 1 are /dev/null, so the
 * window size is whatever the target sets and the drawing goes nowhere.
 * The keys are checked against a model of the cursor moves and the
 * selection; Enter and Escape end the process by contract and are skipped.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char words[][4] = {"a", "bb", "ccc", "d", "ee", "f", "ggg", "h", "ii"};
	static char *argv[9];

	if (size < 1)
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

	for (size_t i = 1; i < size;) {
		size_t len = (data[i] & 3) + 1;
		std::string raw((const char *)data + i + 1, std::min(len, size - i - 1));
		i += 1 + len;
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
