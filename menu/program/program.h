#ifndef MENU_PROGRAM_H
#define MENU_PROGRAM_H

/*
 * The menu program's own parts, on top of the routines of menu.h: its
 * options, the words it takes, its hold on the terminal, the scrolling
 * view, the search line, the reading of keys and the end. Process-wide
 * state lives in gl_options and gl_view; gl_env (menu.h) holds the
 * elements, the cursor's element and the terminal.
 */

#include <signal.h>
#include "menu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes text on descriptor fd in one write, whatever comes of it: the
 * program's messages (on standard error) and its usage. */
void put_text(int fd, const char *text);

/* ---- options ---- */

/* What the command line asks for. The result of Enter is the text of each
 * picked word followed by the byte after, then last; Escape ends with
 * cancel_status. The words of standard input end at input_end: '\n'
 * (lines), or '\0' (-0, --read0). */
typedef struct menu_options {
	char after;
	const char *last;
	int cancel_status;
	char input_end;
	/* -s: Enter writes the word under the cursor alone, and no word is
	 * selected. query (-q) is the search to start with, NULL for none;
	 * filter (-f), when not NULL, is a search to write the words it
	 * shows with, without a terminal; header (--header), when not NULL,
	 * is shown on the top row. */
	int single;
	const char *query;
	const char *filter;
	const char *header;
	/* The fields of a word (--delimiter, --nth, --with-nth): delimiter
	 * is the text between two fields, NULL for runs of blanks; nth lists
	 * the fields the search looks at and with_nth those drawn, each
	 * with no range for the whole word. header_lines (--header-lines)
	 * is how many words of the input are the header's. */
	const char *delimiter;
	struct menu_fields *nth;
	struct menu_fields *with_nth;
	int header_lines;
	/* --select-1 and --exit-0: the starting search decides, when it
	 * shows one word or none, without a terminal; --print-query: the
	 * search in force is written before the picked words. */
	int select_1;
	int exit_0;
	int print_query;
	/* --enter-picks: Enter ends the menu on the search line too, and
	 * picks the word under the cursor when none is selected. */
	int enter_picks;
	/* --height: the menu draws in height rows (height_percent: that
	 * per cent of the window's rows) below the cursor, inline; 0 for
	 * the whole screen. */
	int height;
	int height_percent;
	/* --no-mouse: no mouse reporting, even where the terminal has it. */
	int no_mouse;
	/* -e: plain terms are exact; --literal: accents match only
	 * themselves; --no-sort: the words a search shows stay in input
	 * order; --tac: the input order is reversed. */
	int exact;
	int literal;
	int no_sort;
	int tac;
} menu_options;

extern menu_options gl_options;

/* Reads the options at the front of argv into gl_options (the words begin
 * at the first argument that is not an option, or after "--"). Returns
 * the index in argv of the first word when the menu is to run; otherwise
 * -1 - the status to end with, after writing what was asked for: the usage
 * on standard output for --help and the version for --version (status 0),
 * the usage on standard error for a mistake (status 2). */
int parse_options(int argc, char **argv);

/* Writes the whole usage on descriptor fd. */
void usage(int fd);

/* The flags of search_compile_as that the options ask for. */
int search_flags(void);

/* Reads all the words, then writes every one that the search
 * gl_options.filter shows, best first as the menu ranks them (with -s
 * the first of them alone), as the picked words are written, and ends
 * the process as finish(1) does. Returns
 * only when no word is shown (nothing written), 1; or when reading or
 * memory fails, 1 with a message. */
int run_filter(void);

/* ---- words ---- */

/* Makes the elements of the count words, or, with no word and standard
 * input not a terminal, of the lines of standard input as far as its
 * first word (the rest comes through gl_input while the menu runs);
 * the first --header-lines of them go to gl_header instead. Then, but
 * for -f, makes the pick of --select-1 or --exit-0 (pick_at_once), and,
 * whenever standard input is not a terminal, puts the controlling
 * terminal on descriptor 0 for the keys. Returns -1 when the menu can
 * run; otherwise the status to end with, its message written on standard
 * error. */
int take_words(int count, char **words);

/* The descriptor that the rest of the words comes from while the menu
 * runs, or -1 once they are all in (or they came as arguments). */
extern int gl_input;

/* Reads once from gl_input and makes elements of the whole lines read; at
 * the end of the input, of its last line too, and closes gl_input.
 * Returns the number of elements added (0 for none, or nothing to read);
 * -1 when reading fails or memory runs out, errno telling which. */
int take_more_words(void);

/* Reads words until there are want of them, the input ends, or
 * MENU_FIRST_SCREEN_WAIT_MS have passed: the first screen is drawn whole
 * from a fast input, and soon from a slow one. Returns 0, or -1 as
 * take_more_words. */
#define MENU_FIRST_SCREEN_WAIT_MS 30
int fill_screen_words(int want);

/* Writes the message of a failed take_more_words on standard error. */
void fail_words(void);

/* Reads the whole input; then, when the search to start with shows
 * exactly one word and --select-1 is given, writes it as Enter would
 * and ends the process as finish(1) does; when it shows none and
 * --exit-0 is given, returns 1. Returns -1 when the menu is to run;
 * 1 with a message when reading fails. */
int pick_at_once(void);

/* ---- fields ---- */

/* A LIST of fields: count ranges, each from field first to field last
 * (1 the first field, -1 the last one, 0 an open end), in the order
 * given; a field may be in more than one. */
typedef struct menu_range {
	int first;
	int last;
} menu_range;

typedef struct menu_fields {
	menu_range *ranges;
	int count;
} menu_fields;

/* Makes the fields of the NUL-terminated list ("1,3", "-1", "2..",
 * "..2", "2..4", ".."): a new record that lives until the process ends;
 * NULL when list is not a list of fields, or memory runs out (errno
 * ENOMEM). */
menu_fields *fields_parse(const char *list);

/* The fields that list names in the NUL-terminated text, as the options
 * split it: with a delimiter, the texts between delimiters joined by it;
 * with none, each field keeping the blanks before it, so that columns
 * stay aligned, joined as they are. A new string that lives until the
 * process ends; NULL when memory runs out. Neither may be NULL. */
const char *fields_of(const char *text, const menu_fields *list);

/* Makes what --nth and --with-nth ask of the elements from index from
 * on: the text the search looks at and the text drawn, whose width
 * becomes the element's. Returns 0; -1 with errno ENOMEM when memory
 * runs out. Does nothing without those options. */
int fields_take(int from);

/* The NUL-terminated text of element i that the search looks at: its
 * --nth fields without the blanks before them, or the whole word. */
const char *search_text(int i);

/* The NUL-terminated text drawn for element i: its --with-nth fields, or
 * the whole word. Enter writes the whole word all the same. */
const char *shown_text(int i);

/* The header's words (--header-lines), as they are drawn, oldest first:
 * gl_header_count of them, taken from the input before any element. */
extern const char **gl_header;
extern int gl_header_count;

/* ---- the terminal ---- */

/* Set by the handlers of SIGWINCH and SIGCONT; read_keys lays out and
 * draws again. */
extern volatile sig_atomic_t gl_resized;
extern volatile sig_atomic_t gl_taken_again;

/* Installs the signal handlers, takes the terminal (start_term, the
 * program's own input mode, the capabilities, the alternate screen where
 * the entry has one) and hides the cursor. Returns -1 when the menu can
 * run; otherwise the status to end with, its message written on standard
 * error and the terminal given back. On return every caught signal is
 * blocked; gl_key_wait is the mask to wait for keys with. */
int hold_terminal(void);
extern sigset_t gl_key_wait;

/* Writes ti where the menu draws on the alternate screen, and vi: what
 * taking the terminal writes before any drawing; inline, takes the rows
 * (rows_take). */
void enter_screen(void);

/* What every way out writes, kept for the signal handlers (which cannot
 * call tputs), is rendered again from gl_env: after the inline rows
 * moved. Returns 0 when memory runs out (the former bytes stay). */
int way_out_changed(void);

/* The mouse reporting (SGR, 1006) that the menu turns on where the
 * terminal's entry has a mouse (kmous) and --no-mouse is not given, and
 * off on every way out. */
#define MENU_MOUSE_ON "\x1b[?1000h\x1b[?1006h"
#define MENU_MOUSE_OFF "\x1b[?1006l\x1b[?1000l"
extern int gl_mouse;

/* Loads the terminal's capabilities into gl_env: from the entry that
 * TERM names (initialize_termcaps, which ends the process when one is
 * missing), or, when TERM is unset or empty or names no entry or one
 * that cannot place the cursor (dumb), silently from a built-in ANSI set
 * that a vt100 understands. */
void load_capabilities(void);

/* The string of the capability name of the terminal's entry (or of the
 * built-in set), NULL when it has none; term_flag: whether it has the
 * flag name. */
const char *term_string(const char *name);
int term_flag(const char *name);

/* ---- inline mode (--height) ---- */

/* The rows the menu draws in: rows rows from row top of the window; the
 * cursor was at column x of the row above (top 0: it scrolled off). The
 * view's rows count from top; rows is 0 on the whole screen. Inline the
 * menu never clears the whole screen, so gl_env.cl is NULL, and
 * gl_env.te is what leaves the rows (rows_leave), which restore_term
 * writes. */
typedef struct menu_rows {
	int top;
	int rows;
	int x;
} menu_rows;

extern menu_rows gl_rows;

/* Asks the terminal where its cursor is (at most a second; without an
 * answer, as if on the last row) and takes the rows from the line below
 * it, scrolling the terminal up when they would pass its bottom. */
void rows_take(void);

/* After a resize: finds the rows again by where the terminal's cursor
 * is now (the lines may have moved), and takes as many as the window
 * gives. */
void rows_follow(void);

/* Moves the keys that came in with the terminal's answer after a resize
 * (at most room bytes) to buf, for read_keys; returns how many. */
int rows_keys(char *buf, int room);

/* Adds the clearing of the rows to the frame, the cursor left on the
 * first. */
void rows_clear(void);

/* Hands out through out, as a capability string (padding marks left for
 * tputs), what leaves the rows: each cleared, then the cursor where it
 * was before the menu. */
void rows_leave(int (*out)(int));

/* ---- the frame: the program's drawing ---- */

/* The program draws through the frame: the bytes of one change of the
 * screen are gathered and written at once by frame_flush, or whenever
 * MENU_FRAME_SIZE bytes are in; the described routines keep their own
 * one write per byte. The frame also knows which marks (underline,
 * standout) are on, so that none is started or ended without need. */
#define MENU_FRAME_SIZE 65536

/* Adds one byte (the output routine given to tputs); returns c. */
int frame_byte(int c);

/* Adds the bytes of text as they are. */
void frame_text(const char *text);

/* Adds the capability string cap, when it is not NULL. */
void frame_cap(const char *cap);

/* Adds the clearing of the screen (cl). */
void frame_clear(void);

/* Adds a move to column x of row y (cm). */
void frame_goto(int x, int y);

/* Puts the marks that follow to under (underline) and stand (standout),
 * adding only what changes. */
void frame_marks(int under, int stand);

/* Adds text as put_word draws it in columns columns (< 0: whole);
 * returns the columns it takes. */
int frame_word(const char *text, int columns);

/* Adds text as put_marked draws it, the matched characters at marks
 * (count of them) in the match rendition: a colour where the terminal
 * has colours, else bold, and none where it has neither or NO_COLOR is
 * set. */
int frame_word_marked(const char *text, int columns, const menu_mark *marks,
		      int count);

/* Ends the marks and writes all that is gathered. */
void frame_flush(void);

/* The row of the view that the last move went to. */
int frame_row(void);

/* ---- the scrolling view ---- */

/* What the screen shows. The words shown are shown[0] to shown[nshown - 1],
 * indices of elements in the order of their keys (rank_show), or every
 * element in the input's order (reversed with --tac) when shown is NULL
 * (nshown is then gl_env.count). pos is the cursor's place among
 * them; gl_env.cursor stays the cursor's element. The words stand in
 * columns of rows words each, in order; column left is the first on the
 * screen. status is 1 when the window's bottom row is the status row
 * (position, search line), which happens when the words do not all fit
 * in the whole window or when a search is on. top is the number of rows
 * at the top that the header takes (--header's, then those of
 * --header-lines), and the words start on the row below. too_small is 1
 * when the window cannot show one cut word. search holds search_length
 * bytes, the filter; editing is 1 while the search line takes the keys. */
#define MENU_SEARCH_MAX 256
typedef struct menu_view {
	int *shown;
	int nshown;
	int pos;
	int rows;
	int cols;
	int height;
	int left;
	int status;
	int top;
	int too_small;
	int editing;
	int search_length;
	char search[MENU_SEARCH_MAX + 1];
} menu_view;

extern menu_view gl_view;

/* The element at place p of the shown words (0 <= p < nshown). */
int view_at(int p);

/* The element at place p of the input's order, the last word first with
 * --tac (0 <= p < gl_env.count): the shown words when no search is on. */
int input_at(int p);

/* The place of element i among the shown words, or -1 when it is not
 * shown. */
int view_find(int i);

/* ---- the order of the shown words (view_rank.cpp) ---- */

/* The one place that orders the shown words. A word that a search shows
 * gets a key: its score, its length and its place in the input (the
 * element's index, or the reverse with --tac); the keys sort best first,
 * ties to the shorter word, then to the input's order, or in the input's
 * order alone with --no-sort. */
typedef unsigned long long menu_rank;

/* The key of element i, which the search in force scored score. */
menu_rank rank_key(int i, int score);

/* The element of a key. */
int rank_element(menu_rank key);

/* Sorts the n keys (best first, unless --no-sort keeps them as they
 * are, which must then be in the input's order). */
void rank_sort(menu_rank *keys, int n);

/* Whether the shown words are ranked: a search is in force and
 * --no-sort is not given. */
int rank_on(void);

/* The shown words' keys, in their order, while a search is in force
 * (NULL otherwise): more words are merged into them. */
extern menu_rank *gl_ranks;

/* Makes the shown words those of the n keys at keys (from malloc, taken
 * over), in their order once sorted. Returns 0; -1 when memory runs out,
 * with the shown words as they were. */
int rank_show(menu_rank *keys, int n);

/* Merges the words of the n keys at keys (from malloc, taken over) into
 * the shown words, each in its place by its key. */
void rank_more(menu_rank *keys, int n);

/* Shows every word, in the input's order: no search. */
void rank_clear(void);

/* ---- its layout (view_layout.cpp) ---- */

/* How many columns the shown words take, rows of them each. */
int view_columns(void);

/* The screen columns that column c takes: its widest word's width, at
 * most all of the window but its last column (a wider word is cut). */
int view_column_width(int c);

/* The last column on the screen when column left is the first. */
int view_last_visible(void);

/* Scrolls by whole columns, as little as it takes, so that the cursor's
 * column is on the screen. */
void view_keep_cursor_visible(void);

/* Reads the window size and lays the view out for it, without drawing. */
void view_lay_out(void);

/* Reads the window size, lays the view out for it and draws it all. */
void view_show(void);

/* Lays the view out again after the shown words changed: ranked, the
 * cursor goes to the first shown word, the best; otherwise it stays on
 * its element when that is shown and goes to the first shown word when
 * it is not; then draws it all. */
void view_refilter(void);

/* ---- its drawing (view_draw.cpp) ---- */

/* Draws the whole screen from the view's state. */
void view_draw(void);

/* Draws element i at its place, cut to the window, with the cursor mark
 * when cursor is set. */
void view_draw_element(int i, bool cursor);

/* Moves the terminal's cursor to column x of row y. */
void view_go_to(int x, int y);

/* Draws the cursor's place among the shown words at the right of the
 * status row, and before it the count of selected words when there are
 * any; returns the column where they start, or -1 when the window is too
 * narrow for the place. */
int view_draw_position(void);

/* Draws the status row: the position, and the search line when there is
 * a search, with the terminal's cursor at its end while it is edited. */
void view_draw_status(void);

/* How many words a first screen of the window can show at most, and one
 * more: with that many in, the first screen is drawn as it stays. */
int view_capacity(void);

/* Takes in the elements from index from on, new from the input: the ones
 * the search shows join the shown words, and the screen shows what
 * changes (the count in the position, or the words when they reach the
 * screen); once the input has ended, the screen is drawn afresh. */
void view_more(int from);

/* The keys of the menu, outside the search line. */
enum menu_key {
	KEY_NONE,     /* an escape sequence the menu does not know */
	KEY_BYTE,     /* any other single byte */
	KEY_UP,
	KEY_DOWN,
	KEY_LEFT,
	KEY_RIGHT,
	KEY_PAGE_UP,
	KEY_PAGE_DOWN,
	KEY_HOME,
	KEY_END,
	KEY_SPACE,
	KEY_ENTER,
	KEY_ESCAPE,
	KEY_SEARCH,
	KEY_BACKSPACE,
	KEY_TAB,          /* select or deselect, then move on */
	KEY_BACK_TAB,     /* select or deselect, then move back */
	KEY_SELECT_ALL,   /* of the words shown */
	KEY_DESELECT_ALL,
	KEY_INVERT,
	KEY_REDRAW,
	KEY_CLEAR_LINE,   /* the search line: clears the search */
	KEY_DELETE_WORD,  /* the search line: deletes its last word */
	KEY_INTERRUPT,
	KEY_SUSPEND
};

/* Which key the NUL-terminated bytes of one key are; length is their
 * number (a key may hold a NUL byte). */
enum menu_key key_of(const char *key, int length);

/* Acts on one key outside the search line (view_keys.cpp). */
void view_key(enum menu_key k);

/* Acts on a press of mouse button button (0 left, 64 and 65 the wheel
 * up and down, with the modifier bits 4, 8, 16) at column x of row y of
 * the window, from 0: a left press on a word moves the cursor there,
 * and on the cursor's word toggles it (-s: picks it and ends); the
 * wheel scrolls the words by a column, the cursor kept on the screen.
 * A press anywhere else (header, status row, a blank cell, outside the
 * inline rows) does nothing. */
void view_mouse(int button, int x, int y);

/* Acts on the keys that work alike in the list and on the search line
 * (Ctrl-C, Ctrl-Z, Ctrl-L, Tab, the keys of many at once): returns 1
 * when k is one of them, else 0 and does nothing. */
int view_any_key(enum menu_key k);

/* How many words are selected, shown or not; kept by every key that
 * selects or deselects. */
extern int gl_selected;

/* Moves the cursor to place to, with the screen starting at column left:
 * the whole screen is drawn when it scrolls, else only the two words
 * that change and the position. */
void view_move_to(int to, int left);

/* ---- the search line: its text and the filter it makes ----
 *
 * The search line keeps the search text (gl_view.search) and the shown
 * words it gives (gl_view.shown, nshown), and draws its own line; it
 * calls nothing of the view. The view owns it: it opens and closes the
 * line, hands it the keys (view_search_key) and draws what changed. */

/* Whether the byte c, typed in the list as a key of its own, opens the
 * search line with it: a printable one that is no key of the menu. */
int search_opens(unsigned char c);

/* Starts the search with the NUL-terminated query (NULL: none, at most
 * MENU_SEARCH_MAX bytes) and shows the words it shows, without drawing
 * them. */
void search_start(const char *query);

/* Starts a run of typing: a character cut short before is forgotten. */
void search_typing(void);

/* Adds the byte c to the search text (a character that would not fit
 * whole in MENU_SEARCH_MAX bytes is dropped, NUL too); search_back
 * takes back the last character (with the bytes that continue it, in a
 * multibyte locale); search_empty clears the text. Each returns 1 when
 * the search text changed, else 0; the shown words follow it at
 * search_apply. */
int search_add(char c);
int search_back(void);
int search_empty(void);

/* Deletes the last word of the search text as readline's Ctrl-W does at
 * the line's end: the blanks (spaces, tabs) at its end, then the bytes
 * up to the blank before them. Returns as search_add. */
int search_delete_word(void);

/* The score of element i under search (search_score of the text the
 * search looks at, search_text): -1 when it does not show it. search
 * must not be NULL. */
int search_score_of(const menu_search *search, int i);

/* Scores count words under search, those of the elements at order (NULL:
 * every element, in the input's order, reversed with --tac), and stores
 * the keys (rank_key) of those it shows in keys, which has room for
 * count, in the order they were taken. Returns how many it stored; -1,
 * with may_wait, when a key came in before it ended. The words are split
 * among the processors when there are many: search_score_of must be safe
 * to call from several threads at once. */
int score_words(const menu_search *search, const int *order, int count,
		menu_rank *keys, int may_wait);

/* The score of element i under the search in force, as search_score_of. */
int search_holds(int i);

/* The matched characters of the text the search looks at for element i
 * (search_text) under the search in force (search_marks). */
int search_marks_of(int i, menu_mark *marks, int most);

/* Brings the shown words up to the search typed: a search that keys
 * have changed runs now; with may_wait it gives way (to run again once
 * they are taken) when a key comes in before it ends. Returns 1 when it
 * ran to its end (the shown words may have changed); 0 when they were
 * those of the search typed already, or it gave way, nothing changed. */
int search_apply(int may_wait);

/* Draws the search line at the start of the bottom row, in at most
 * columns columns; returns the column after it. */
int search_draw(int columns);

/* ---- the view's search line (view_search.cpp) ---- */

/* Opens the search line on the filter in force; key, when not NULL, is
 * a printable key typed in the list, which the search line takes as its
 * first. */
void view_search_open(const char *key);

/* Clears the search in force, closes the search line, and draws the
 * view with every word shown. */
void view_search_clear(void);

/* Whether the key k changes the search text on the search line, so that
 * the search may wait for the keys after it. */
int view_search_edits(enum menu_key k);

/* Brings the shown words up to the search typed (search_apply) and,
 * when they changed, draws the view. Returns 1 when it drew. */
int view_search_settle(int may_wait);

/* Acts on one key on the search line (view_any_key has had its turn):
 * bytes extend the search, Backspace takes back the last character,
 * Ctrl-U clears the search and Ctrl-W deletes its last word (the shown
 * words follow at view_search_settle), Enter and
 * the moving keys close the line and keep the search (a
 * moving key moves as well; with -s or --enter-picks, Enter acts as in
 * the list as well), Escape clears the search and closes the line. */
void view_search_key(enum menu_key k, const char *key);

/* ---- time ---- */

/* The monotonic clock in milliseconds: every wait and every interval of
 * the program is measured by it. */
long long now_ms(void);

/* ---- keys ---- */

/* Reads keys from descriptor 0 and acts on each until the menu ends;
 * returns only when reading fails or meets the end of input. */
void read_keys(void);

/* ---- the end ---- */

/* Gives the terminal back and ends the process: picked is 1 for Enter,
 * which writes the picked words (status 0; 1 with a message when they
 * cannot be written), 0 for Escape (cancel_status). */
void finish(int picked);

#ifdef __cplusplus
}
#endif

#endif
