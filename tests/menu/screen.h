// A toy terminal for the menu's tests: it understands exactly the
// capability strings that the unit tests load into gl_env (the same as the
// menutest terminal description), keeps the rendition of every cell, and
// fails on any other escape sequence.
#ifndef MENU_TEST_SCREEN_H
#define MENU_TEST_SCREEN_H

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#define TEST_CL "\x1b[H\x1b[2J"
#define TEST_CM "\x1b[%i%p1%d;%p2%dH"
#define TEST_SO "\x1b[7m"
#define TEST_SE "\x1b[27m"
#define TEST_US "\x1b[4m"
#define TEST_UE "\x1b[24m"
#define TEST_VI "\x1b[?25l"
#define TEST_VE "\x1b[?12l\x1b[?25h"
#define TEST_CE "\x1b[K"
#define TEST_U7 "\x1b[6n"
#define TEST_MOUSE_ON "\x1b[?1000h\x1b[?1006h"
#define TEST_MOUSE_OFF "\x1b[?1006l\x1b[?1000l"
// The match renditions of the menutest-bold and menutest-colour entries:
// bold and its end (which ends every rendition), red and its end.
#define TEST_MD "\x1b[1m"
#define TEST_ME "\x1b[0m"
#define TEST_RED "\x1b[31m"
#define TEST_OP "\x1b[39m"

struct cell {
	char c;
	bool standout;
	bool underline;
	bool bold = false;
	bool red = false;
};

struct toy_terminal {
	// (column, row) -> cell; a missing cell is blank and plain.
	std::map<std::pair<int, int>, cell> cells;
	bool ok = true;
	std::string error;
	int x = 0, y = 0;
	bool so = false, us = false, bold = false, red = false;
	// The start of a sequence that the bytes played so far cut short:
	// the next bytes finish it.
	std::string pending;
	// With lines set, the window's rows: CR and LF move the cursor, and
	// LF on the last row scrolls the rows up, as a terminal does for the
	// menu's inline mode. Without, they are cells like any byte.
	int lines = 0;

	// Moves every row up by one, the top one off the window.
	void scroll_up()
	{
		std::map<std::pair<int, int>, cell> moved;

		for (const auto &c : cells)
			if (c.first.second > 0)
				moved[{c.first.first, c.first.second - 1}] = c.second;
		cells = moved;
	}

	// Whether s, at the end of the bytes played, may be the start of a
	// sequence this terminal knows.
	static bool unfinished(const std::string &s)
	{
		for (const char *known : {TEST_CL, TEST_SO, TEST_SE, TEST_US,
					  TEST_UE, TEST_VI, TEST_VE, TEST_CE,
					  TEST_U7, TEST_MOUSE_ON, TEST_MOUSE_OFF,
					  TEST_MD, TEST_ME, TEST_RED, TEST_OP})
			if (s.size() < strlen(known) &&
			    std::string(known).compare(0, s.size(), s) == 0)
				return true;
		// A cursor motion: ESC [ row ; column H, without its end yet.
		if (s.compare(0, 2, "\x1b[") != 0)
			return s == "\x1b";
		for (size_t i = 2; i < s.size(); i++)
			if (s[i] != ';' && (s[i] < '0' || s[i] > '9'))
				return false;
		return true;
	}

	// Plays the bytes from where the bytes played before left the
	// terminal (a cleared screen at first); each clear starts over. A
	// sequence cut at the end of the bytes waits for the next ones.
	void play(const std::string &more)
	{
		std::string bytes = pending + more;

		pending.clear();
		for (size_t i = 0; i < bytes.size() && ok;) {
			if (bytes[i] == '\x1b' && unfinished(bytes.substr(i))) {
				pending = bytes.substr(i);
				break;
			}
			if (bytes.compare(i, sizeof TEST_CL - 1, TEST_CL) == 0) {
				cells.clear();
				x = y = 0;
				i += sizeof TEST_CL - 1;
			} else if (bytes.compare(i, sizeof TEST_SO - 1, TEST_SO) == 0) {
				so = true;
				i += sizeof TEST_SO - 1;
			} else if (bytes.compare(i, sizeof TEST_SE - 1, TEST_SE) == 0) {
				so = false;
				i += sizeof TEST_SE - 1;
			} else if (bytes.compare(i, sizeof TEST_US - 1, TEST_US) == 0) {
				us = true;
				i += sizeof TEST_US - 1;
			} else if (bytes.compare(i, sizeof TEST_UE - 1, TEST_UE) == 0) {
				us = false;
				i += sizeof TEST_UE - 1;
			} else if (bytes.compare(i, sizeof TEST_MD - 1, TEST_MD) == 0) {
				bold = true;
				i += sizeof TEST_MD - 1;
			} else if (bytes.compare(i, sizeof TEST_ME - 1, TEST_ME) == 0) {
				bold = red = so = us = false;
				i += sizeof TEST_ME - 1;
			} else if (bytes.compare(i, sizeof TEST_RED - 1, TEST_RED) == 0) {
				red = true;
				i += sizeof TEST_RED - 1;
			} else if (bytes.compare(i, sizeof TEST_OP - 1, TEST_OP) == 0) {
				red = false;
				i += sizeof TEST_OP - 1;
			} else if (bytes.compare(i, sizeof TEST_VI - 1, TEST_VI) == 0) {
				i += sizeof TEST_VI - 1;
			} else if (bytes.compare(i, sizeof TEST_VE - 1, TEST_VE) == 0) {
				i += sizeof TEST_VE - 1;
			} else if (bytes.compare(i, sizeof TEST_CE - 1, TEST_CE) == 0) {
				for (auto it = cells.begin(); it != cells.end();)
					if (it->first.second == y && it->first.first >= x)
						it = cells.erase(it);
					else
						++it;
				i += sizeof TEST_CE - 1;
			} else if (bytes.compare(i, sizeof TEST_MOUSE_ON - 1, TEST_MOUSE_ON) == 0) {
				i += sizeof TEST_MOUSE_ON - 1;
			} else if (bytes.compare(i, sizeof TEST_MOUSE_OFF - 1, TEST_MOUSE_OFF) == 0) {
				i += sizeof TEST_MOUSE_OFF - 1;
			} else if (bytes.compare(i, sizeof TEST_U7 - 1, TEST_U7) == 0) {
				// The test answers it, from x and y.
				i += sizeof TEST_U7 - 1;
			} else if (lines > 0 && bytes[i] == '\r') {
				x = 0;
				i++;
			} else if (lines > 0 && bytes[i] == '\n') {
				if (y + 1 < lines)
					y++;
				else
					scroll_up();
				i++;
			} else if (bytes[i] == '\x1b') {
				int row = 0, col = 0;
				int used = 0;

				if (sscanf(bytes.c_str() + i, "\x1b[%d;%dH%n", &row,
					   &col, &used) != 2 || used == 0) {
					ok = false;
					error = "unknown sequence at byte " +
						std::to_string(i) + ": ";
					for (char c : bytes.substr(i, 16))
						error += (c >= 0x20 && c < 0x7f) ? std::string(1, c) : "\\x" + std::to_string((unsigned char)c);
					break;
				}
				y = row - 1;
				x = col - 1;
				i += (size_t)used;
			} else {
				cells[{x, y}] = cell{bytes[i], so, us, bold, red};
				x++;
				i++;
			}
		}
	}

	// The text of row y from column x on, up to the first blank cell.
	std::string text_at(int x, int y) const
	{
		std::string s;

		for (auto it = cells.find({x, y}); it != cells.end();
		     it = cells.find({++x, y}))
			s += it->second.c;
		return s;
	}
};

#endif
