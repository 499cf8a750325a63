// The menu's key bindings (shell/key-bindings.bash and .zsh) in a real
// bash and a real zsh on a pseudo-terminal, as a user has them: the
// shell sources them from its start-up file, the test presses the key,
// types a search and Enter, and then reads the command line through a
// key of its own that writes the line, the cursor's place in it and the
// current folder to a file.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "pty_harness.h"

namespace {

// The path of program in the folders of PATH, "" when it is in none.
std::string find_program(const std::string &program)
{
	const char *path = getenv("PATH");
	std::stringstream folders(path ? path : "/usr/bin:/bin");
	std::string folder;

	while (std::getline(folders, folder, ':')) {
		std::string candidate = folder + "/" + program;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
	}
	return "";
}

void write_file(const std::string &path, const std::string &text)
{
	std::ofstream f(path, std::ios::binary);
	f << text;
}

std::string read_file(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

// The command line as the shell's own key wrote it.
struct command_line {
	std::string text;
	int point = -1;
	std::string folder;
};

class MenuShell : public MenuPty, public testing::WithParamInterface<const char *> {
protected:
	std::string dir;  // the test's own folder
	std::string work; // where the shell starts: the files to pick
	std::string shell;

	void SetUp() override
	{
		shell = find_program(GetParam());
		if (shell.empty())
			GTEST_SKIP() << GetParam() << " is not installed "
				     << "(scripts/setup.sh --full installs it)";
		char made[] = "/tmp/menu-shell-XXXXXX";
		ASSERT_NE(mkdtemp(made), nullptr);
		dir = made;
		work = dir + "/work";
		for (const std::string &d : {dir + "/bin", dir + "/wrapped", work,
					     work + "/sub", dir + "/zdot"})
			ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
		for (const char *name : {"a b", "it's", "new\nline", "sub/deep.txt"})
			write_file(work + "/" + name, "");
		ASSERT_EQ(symlink(MENU_BIN, (dir + "/bin/menu").c_str()), 0);
		// Wrappers that leave a mark of their use, then run the menu.
		for (const char *name : {"chatkit-menu", "other-menu"}) {
			std::string path = dir + "/wrapped/" + name;
			write_file(path, std::string("#!/bin/sh\necho >") + dir +
						 "/used-" + name + "\nexec " +
						 MENU_BIN + " \"$@\"\n");
			ASSERT_EQ(chmod(path.c_str(), 0700), 0);
		}
	}

	void TearDown() override
	{
		MenuPty::TearDown();
		answered = 0;
		if (!dir.empty())
			nftw(dir.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
	}

	bool is_zsh() const { return std::string(GetParam()) == "zsh"; }

	// Starts the shell on the terminal, its start-up file sourcing the
	// key bindings, its history three commands (one of two lines), and
	// waits for its prompt. env adds to the environment: by default,
	// the menu is found as "menu" on PATH.
	void start_shell(std::vector<std::string> env = {})
	{
		std::string bindings = std::string(KEY_BINDINGS_DIR) +
				       (is_zsh() ? "/key-bindings.zsh"
						 : "/key-bindings.bash");
		std::string dump = dir + "/line";
		std::string rc;
		std::vector<std::string> args;

		if (is_zsh()) {
			rc = "PS1='$ '\n"
			     "HISTSIZE=100\n"
			     "bindkey -e\n"
			     "source '" + bindings + "'\n"
			     "__dump() { print -rn -- \"$BUFFER\"$'\\0'\"$CURSOR\"$'\\0'\"$PWD\" >'" +
			     dump + ".new' && mv '" + dump + ".new' '" + dump + "'; }\n"
			     "zle -N __dump\n"
			     "bindkey '^Xp' __dump\n"
			     "__clear() { BUFFER=; }\n"
			     "zle -N __clear\n"
			     "bindkey '^Xc' __clear\n"
			     "print -s 'echo zz-one'\n"
			     "print -s $'echo zz-multi\\nsecond'\n"
			     "print -s 'echo zz-two'\n";
			write_file(dir + "/zdot/.zshrc", rc);
			env.push_back("ZDOTDIR=" + dir + "/zdot");
			args = {"-d", "-i"};
		} else {
			rc = "PS1='$ '\n"
			     "HISTFILE=\n"
			     "source '" + bindings + "'\n"
			     "__dump() { printf '%s\\0%s\\0%s' \"$READLINE_LINE\" \"$READLINE_POINT\" \"$PWD\" >'" +
			     dump + ".new' && mv '" + dump + ".new' '" + dump + "'; }\n"
			     "bind -x '\"\\C-xp\": __dump'\n"
			     "__clear() { READLINE_LINE=; READLINE_POINT=0; }\n"
			     "bind -x '\"\\C-xc\": __clear'\n"
			     "history -s 'echo zz-one'\n"
			     "history -s $'echo zz-multi\\nsecond'\n"
			     "history -s 'echo zz-two'\n";
			write_file(dir + "/bashrc", rc);
			args = {"--noprofile", "--rcfile", dir + "/bashrc", "-i"};
		}
		options o;
		o.program = shell.c_str();
		o.cwd = work.c_str();
		o.terminal_output = true;
		// A terminal that the shell's line editor knows as well.
		o.term = "xterm";
		o.env = {"PATH=" + dir + "/bin:/usr/bin:/bin", "CHATKIT_MENU=",
			 "INPUTRC=/dev/null", "HOME=" + dir, "LC_ALL=C.UTF-8"};
		// The caller's settings in the place of these.
		for (const auto &set : env) {
			std::string name = set.substr(0, set.find('=') + 1);
			for (auto &v : o.env)
				if (!v.rfind(name, 0))
					v = set;
			if (std::find(o.env.begin(), o.env.end(), set) == o.env.end())
				o.env.push_back(set);
		}
		ASSERT_NO_FATAL_FAILURE(start(args, o));
		ASSERT_TRUE(wait_for("$ ")) << testing::PrintToString(screen);
		// The line editor is on, with the keys of the start-up file.
		ASSERT_EQ(line().text, "");
	}

	// Where the menu's requests for the cursor's place have been
	// answered up to, in the drawing.
	size_t answered = 0;

	// Answers the menu's requests for the place of the cursor, as a
	// terminal does (inline, the menu asks for it); the shell's own
	// drawing is not followed, so the answer is the top row.
	void answer_requests()
	{
		size_t at;

		while ((at = screen.find("\x1b[6n", answered)) != std::string::npos) {
			answered = at + 4;
			if (write(master, "\x1b[1;1R", 6) != 6)
				ADD_FAILURE() << "cannot answer";
		}
	}

	// Reads the drawing, answering requests, until needle shows after
	// position from.
	bool wait_answering(const std::string &needle, size_t from)
	{
		auto deadline = clock_type::now() + patience;

		answer_requests();
		while (screen.find(needle, from) == std::string::npos) {
			if (clock_type::now() > deadline || !read_screen(20))
				return false;
			answer_requests();
		}
		return true;
	}

	// Presses the key, waits for the menu to draw shows, then types
	// keys (a search and Enter, say).
	void pick(const std::string &key, const std::string &shows,
		  const std::string &keys)
	{
		size_t from = screen.size();

		ASSERT_EQ(write(master, key.data(), key.size()), (ssize_t)key.size());
		ASSERT_TRUE(wait_answering(shows, from))
			<< "no menu showing " << testing::PrintToString(shows)
			<< " after " << testing::PrintToString(key) << ": "
			<< testing::PrintToString(screen.substr(from));
		ASSERT_EQ(write(master, keys.data(), keys.size()),
			  (ssize_t)keys.size());
	}

	// Reads the command line through the shell's Ctrl-X p. Keys that
	// reach the menu after its Enter end with it, so the key is pressed
	// again until the shell answers.
	command_line line()
	{
		std::string path = dir + "/line";
		auto deadline = clock_type::now() + patience;
		command_line l;

		unlink(path.c_str());
		while (access(path.c_str(), F_OK) != 0) {
			if (clock_type::now() > deadline) {
				ADD_FAILURE() << "the shell does not answer Ctrl-X p: "
					      << testing::PrintToString(screen);
				return l;
			}
			if (write(master, "\x18p", 2) != 2)
				ADD_FAILURE() << "cannot type";
			for (int i = 0; i < 20 && access(path.c_str(), F_OK) != 0; i++) {
				read_screen(25);
				answer_requests();
			}
		}
		std::string s = read_file(path);
		size_t a = s.find('\0'), b = s.find('\0', a + 1);
		l.text = s.substr(0, a);
		l.point = atoi(s.substr(a + 1, b - a - 1).c_str());
		l.folder = s.substr(b + 1);
		return l;
	}

	// Empties the command line, all its lines (the shell's Ctrl-X c),
	// and checks it is empty. A Ctrl-X p that line() pressed again while
	// the shell was busy may still answer with the line before the
	// clear, so the line is read until the clear shows, within a bound.
	void clear_line()
	{
		auto deadline = clock_type::now() + patience;
		std::string text;

		ASSERT_EQ(write(master, "\x18" "c", 2), 2);
		while (!(text = line().text).empty() &&
		       clock_type::now() < deadline)
			read_screen(50);
		ASSERT_EQ(text, "");
	}

	void end_shell()
	{
		ASSERT_NO_FATAL_FAILURE(clear_line());
		ASSERT_EQ(write(master, "exit\r", 5), 5);
		finish();
		EXPECT_EQ(status, 0);
	}
};

// Ctrl-R: the history newest first; the pick replaces the command line,
// with the cursor at its end, and is not run; Escape leaves the line.
TEST_P(MenuShell, CtrlRPutsAHistoryCommandOnTheLine)
{
	ASSERT_NO_FATAL_FAILURE(start_shell());
	const struct {
		const char *name;
		std::string before; // typed first
		std::string keys;
		std::string line;
	} cases[] = {
		{"Enter at once: the newest", "", "\r", "echo zz-two"},
		{"a search", "", "one\r", "echo zz-one"},
		{"a command of two lines", "", "second\r", "echo zz-multi\nsecond"},
		{"over what was typed", "abc", "zz-tw\r", "echo zz-two"},
		{"Escape", "abc", "\x1b", "abc"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(clear_line());
		ASSERT_EQ(write(master, c.before.data(), c.before.size()),
			  (ssize_t)c.before.size());
		ASSERT_NO_FATAL_FAILURE(pick("\x12", "zz-multi", c.keys));
		command_line l = line();
		EXPECT_EQ(l.text, c.line);
		EXPECT_EQ(l.point, (int)c.line.size());
		EXPECT_EQ(l.folder, work);
	}
	end_shell();
}

// Ctrl-T: the names under the current folder, quoted for the shell and
// followed by a blank, go in at the cursor: the one under the menu's
// cursor, or the selected ones. Running the line gives the names back
// whole, a line end and a quote included.
TEST_P(MenuShell, CtrlTInsertsQuotedNamesAtTheCursor)
{
	ASSERT_NO_FATAL_FAILURE(start_shell());
	const std::string newline = is_zsh() ? "new$'\\n'line" : "$'new\\nline'";
	const struct {
		const char *name;
		std::string before; // typed first, with the keys that move in it
		std::string keys;
		std::string line;
		int point;
	} cases[] = {
		{"a search", "ls ", "deep\r", "ls sub/deep.txt ", 16},
		{"a quote", "", "it\r", "it\\'s ", 6},
		{"a blank", "", "a\\ b\r", "a\\ b ", 5},
		{"a line end, inside the line", "x  y\x02\x02", "line\r",
		 "x " + newline + "  y", 2 + (int)newline.size() + 1},
		{"the selected ones", "", "^sub\x01\r", "sub sub/deep.txt ", 17},
		{"selected with Tab", "", "^sub\t\t\r", "sub sub/deep.txt ", 17},
		{"Escape", "ab", "\x1b", "ab", 2},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(clear_line());
		ASSERT_EQ(write(master, c.before.data(), c.before.size()),
			  (ssize_t)c.before.size());
		ASSERT_NO_FATAL_FAILURE(pick("\x14", "deep.txt", c.keys));
		command_line l = line();
		EXPECT_EQ(l.text, c.line);
		EXPECT_EQ(l.point, c.point);
	}
	// The names come back whole when the line runs.
	ASSERT_NO_FATAL_FAILURE(clear_line());
	ASSERT_EQ(write(master, "printf '<%s>' ", 14), 14);
	ASSERT_NO_FATAL_FAILURE(pick("\x14", "deep.txt",
				     "^it\x01\x7f\x7f\x7f^new\x01\r"));
	ASSERT_EQ(line().text.rfind("printf '<%s>' ", 0), 0u);
	size_t from = screen.size();
	ASSERT_EQ(write(master, "\r", 1), 1);
	// The shell may still be redrawing the line for a Ctrl-X p pressed
	// twice, and that drawing holds "<" and a prompt too: wait for the
	// output itself, each name whole.
	EXPECT_TRUE(wait_for("<it's>", from))
		<< testing::PrintToString(screen.substr(from));
	EXPECT_TRUE(wait_for("<new\nline>", from))
		<< testing::PrintToString(screen.substr(from));
	end_shell();
}

// Alt-C: the shell changes into the folder picked; the command line
// stays as it was.
TEST_P(MenuShell, AltCChangesIntoAFolder)
{
	ASSERT_NO_FATAL_FAILURE(start_shell());
	ASSERT_EQ(write(master, "ab", 2), 2);
	ASSERT_NO_FATAL_FAILURE(pick("\x1b" "c", "sub", "su\r"));
	command_line l = line();
	EXPECT_EQ(l.text, "ab");
	EXPECT_EQ(l.folder, work + "/sub");
	ASSERT_NO_FATAL_FAILURE(clear_line());
	end_shell();
}

// The program run: CHATKIT_MENU when set, else chatkit-menu when on
// PATH, else menu (as every other test here has it).
TEST_P(MenuShell, TheMenuProgramRun)
{
	const struct {
		const char *name;
		std::vector<std::string> env;
		const char *used; // the wrapper that ran, or none
	} cases[] = {
		{"chatkit-menu on PATH",
		 {"PATH=" + dir + "/wrapped:" + dir + "/bin:/usr/bin:/bin"},
		 "chatkit-menu"},
		{"CHATKIT_MENU", {"PATH=" + dir + "/wrapped:/usr/bin:/bin",
				  "CHATKIT_MENU=" + dir + "/wrapped/other-menu"},
		 "other-menu"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		MenuPty::TearDown();
		answered = 0;
		for (const char *name : {"chatkit-menu", "other-menu"})
			unlink((dir + "/used-" + name).c_str());
		ASSERT_NO_FATAL_FAILURE(start_shell(c.env));
		ASSERT_NO_FATAL_FAILURE(pick("\x14", "deep.txt", "deep\r"));
		EXPECT_EQ(line().text, "sub/deep.txt ");
		EXPECT_EQ(access((dir + "/used-" + c.used).c_str(), F_OK), 0);
		for (const char *name : {"chatkit-menu", "other-menu"}) {
			if (strcmp(name, c.used) != 0) {
				EXPECT_NE(access((dir + "/used-" + name).c_str(), F_OK), 0)
					<< name;
			}
		}
		ASSERT_NO_FATAL_FAILURE(clear_line());
		end_shell();
	}
}

INSTANTIATE_TEST_SUITE_P(Shells, MenuShell, testing::Values("bash", "zsh"),
			 [](const testing::TestParamInfo<const char *> &p) {
				 return std::string(p.param);
			 });

}  // namespace
