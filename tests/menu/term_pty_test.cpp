// The menu on the terminals and in the modes its users run it in: the
// terminal's input flags as a shell's key binding leaves them, a window
// it shares with the shell (inline), any TERM, the mouse, the search
// line's line keys and bytes that are no characters. The real program in
// a pseudo-terminal, exact bytes and statuses, as in menu_pty_test.cpp.
#include "pty_harness.h"

namespace {

class MenuTerm : public MenuPty {};

// Enter is CR or LF, whatever the terminal turns the one into: a
// readline key binding runs the menu with -icrnl, so CR comes as CR;
// igncr would drop it and inlcr swap it, unless the menu takes the
// bytes as they come. In the list and on the search line alike.
TEST_F(MenuTerm, EnterIsCrOrLfWhateverTheInputFlags)
{
	const struct {
		const char *name;
		tcflag_t set;
		tcflag_t clear;
	} flags[] = {
		{"icrnl", ICRNL, INLCR | IGNCR},
		{"-icrnl", 0, ICRNL | INLCR | IGNCR},
		{"inlcr", INLCR, ICRNL | IGNCR},
		{"icrnl inlcr", ICRNL | INLCR, IGNCR},
		{"igncr", IGNCR, ICRNL | INLCR},
	};
	// The keys typed: before, Enter, between, and Enter when between
	// is not empty.
	const struct {
		std::vector<std::string> options;
		std::string before;
		std::string between;
		std::string result;
	} places[] = {
		{{"-n"}, "  ", "", "a\nbb\n"},           // the list
		{{"-s", "-n"}, "/bb", "", "bb\n"},       // the search line picks
		{{"-n"}, "/c", " ", "c\n"},              // it closes; then the list
	};
	for (const auto &f : flags)
		for (const char *enter : {"\r", "\n"})
			for (const auto &p : places) {
				SCOPED_TRACE(std::string(f.name) + " " +
					     testing::PrintToString(enter) + " " +
					     testing::PrintToString(p.options) +
					     " " + testing::PrintToString(p.before));
				TearDown();
				options o;
				o.iflag_set = f.set;
				o.iflag_clear = f.clear;
				std::vector<std::string> args = p.options;
				for (const char *w : {"a", "bb", "c"})
					args.push_back(w);
				start(args, o);
				ASSERT_TRUE(wait_for(layout_end("c", 0, 0, "a")));
				std::string keys = p.before + enter;
				if (!p.between.empty())
					keys += p.between + enter;
				ASSERT_EQ(write(master, keys.data(), keys.size()),
					  (ssize_t)keys.size());
				finish();
				EXPECT_EQ(status, 0);
				EXPECT_EQ(result, p.result);
				expect_settings_given_back();
			}
}

}  // namespace
