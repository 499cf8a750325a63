#ifndef MENU_H
#define MENU_H

/*
 * The terminal selection menu: words laid out in columns on the terminal,
 * the arrow keys move a cursor over them, the space bar toggles a word's
 * selection, Enter writes the selected words to the original standard
 * output and Escape leaves without output.
 *
 * Every routine works on the one process-wide record gl_env; none takes it
 * as an argument. The caller (the `menu` program) calls initialize_termcaps
 * and start_term (in either order), setup_elements, show_elements, and then
 * hands every key to char_check, one at a time: key_length cuts what one
 * read of the terminal returns into its keys. The process ends in
 * quit_term (Enter or Escape, status 0; status 1 when the result cannot be
 * written) or in get_cap (missing capability, status 1).
 *
 * All drawing goes to descriptor 1, one write(2) per byte, unbuffered;
 * start_term puts descriptor 1 on the terminal device and keeps the
 * original standard output aside for the result.
 *
 * Renditions: the element under the cursor is underlined (us/ue), selected
 * elements are in standout (so/se); every drawing of an element ends with
 * highlight_off, so no rendition is left active between two drawings.
 */

#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <termio.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One menu element. text is the caller's word itself (not a copy); length
 * is its size in bytes; x and y are the screen column and row of its first
 * character as the last layout placed it (0 and 0 until a layout does);
 * selected is 1 or 0; width is the number of screen columns that drawing
 * text takes (word_width), which is what the layout goes by. */
typedef struct menu_element {
	char *text;
	int length;
	int x;
	int y;
	int selected;
	int width;
} menu_element;

/* The menu's state. The twelve capability strings come from get_cap and
 * are never replaced or freed. win is the window size that the last
 * show_elements read; saved_term and saved_stdout are what start_term
 * found and restore_term gives back. elements holds count records,
 * allocated by setup_elements and never freed; 0 <= cursor < count
 * whenever an element is drawn or toggled. held is 1 from the moment
 * start_term has put descriptor 1 on the terminal until restore_term gives
 * it back, so a signal handler knows whether descriptor 1 is the terminal
 * (and the terminal in the menu's mode) or the caller's standard output.
 * ti and te, NULL unless the caller sets them, are the strings that enter
 * and leave the terminal's alternate screen: a caller that has written ti
 * sets te, and restore_term writes it. A caller may set te alone, to
 * whatever else leaves its drawing (the menu program: the mouse
 * reporting off, or its inline rows cleared); restore_term writes it
 * all the same. */
typedef struct menu_env {
	char *kl;
	char *kr;
	char *ku;
	char *kd;
	char *us;
	char *ue;
	char *so;
	char *se;
	char *cm;
	char *cl;
	char *ve;
	char *vi;
	struct winsize win;
	struct termio saved_term;
	int too_small;
	int saved_stdout;
	int count;
	int cursor;
	menu_element *elements;
	volatile sig_atomic_t held;
	char *ti;
	char *te;
} menu_env;

/* The menu's one record, all zero at process start. */
extern menu_env gl_env;

/* ---- terminal layer ---- */

/* Loads the entry named by TERM (an unset TERM is passed on as NULL) and
 * fetches, in this order, kl kr ku kd us ue so se cm cl vi ve into gl_env.
 * The first capability that cannot be had ends the process in get_cap. */
void initialize_termcaps(void);

/* Returns the string of the two-letter capability name of the loaded
 * entry, never NULL, whatever its length; the string is the loaded
 * entry's own, lives until the process ends and must not be freed. A missing "vi" gives "\x1b[?25l", a missing "ve"
 * "\x1b[?25h". Any other missing capability writes "Cap ", name and
 * " not found! \n" to descriptor 1, calls restore_term and ends the
 * process with status 1. */
char *get_cap(const char *name);

/* Writes the byte c to descriptor 1 with one write and returns the write's
 * result; the output routine given to tputs. */
int my_termprint(int c);

/* Saves the settings of descriptor 0 in saved_term and switches it to
 * key-by-key input without echo or signal keys (a read returns after 3
 * bytes or 0.1 s without a further one); keeps a duplicate of descriptor 1
 * in saved_stdout and puts the terminal device on descriptor 1; sets
 * cursor to 0. held becomes 1 only when descriptor 1 is the terminal
 * afterwards; no other result of a system call is examined. */
void start_term(void);

/* Makes the cursor visible (ve, when loaded), clears the screen, leaves
 * the alternate screen (te, when set), then gives descriptor 0 its saved
 * settings and descriptor 1 the original standard
 * output back, each only when start_term has saved it; held is 0 before
 * descriptor 1 changes. The terminal descriptor and saved_stdout stay
 * open. */
void restore_term(void);

/* ---- layout and drawing ---- */

/* Makes count elements of words (at least count strings, which must stay
 * valid while the menu runs): text the word itself, length its size in
 * bytes, width its word_width, not selected, at 0, 0. Draws nothing and
 * leaves cursor alone. When the array cannot be allocated, count becomes 0
 * and elements NULL. */
void setup_elements(int count, char **words);

/* The screen columns that draw_text(text) takes under the LC_CTYPE locale
 * in force: 2 for each byte 0x00-0x1F and 0x7F (drawn as "^X"), 4 for
 * each C1 control (drawn as "M-^X"): the characters U+0080-U+009F in a
 * multibyte locale such as UTF-8, the bytes 0x80-0x9F in a single-byte
 * one; in a multibyte locale, 4 for each byte of an invalid or unfinished
 * sequence (drawn as "\xHH"), and wcwidth of each other character (a
 * character that has none counts 1); in a single-byte locale, 1 per other
 * byte. A width beyond
 * MENU_WIDTH_MAX, wider than any window, is given as MENU_WIDTH_MAX + 1.
 * text must not be NULL. */
#define MENU_WIDTH_MAX 65535
int word_width(const char *text);

/* Internal to word_width and put_word, so that a cut and a measure agree:
 * the screen columns of the character at p (left bytes remain, left > 0)
 * as word_width counts them, with the bytes it takes stored in *used and,
 * in *control, its code when it is a control drawn in notation (C0 or
 * C1), MENU_RAW_BYTE + the byte for a byte that starts no valid
 * character in a multibyte locale (drawn as "\xHH"), else -1. state
 * carries a multibyte sequence across calls and is reset after an
 * invalid one. */
int char_cells(const char *p, size_t left, mbstate_t *state, size_t *used,
	       int *control);

/* The bytes that draw_text shows in caret notation, two columns each:
 * 0x00-0x1F and 0x7F. */
#define MENU_CONTROL_BYTE(c) \
	((unsigned char)(c) < 0x20 || (unsigned char)(c) == 0x7f)

/* The codes of the C1 controls, 0x80-0x9F, as bytes or characters. */
#define MENU_C1_CODE(c) ((c) >= 0x80 && (c) <= 0x9f)

/* Added to a byte that decodes to no character, as char_cells tells it:
 * beyond every control's code. */
#define MENU_RAW_BYTE 0x100

/* Writes text to descriptor 1, one write per byte (as my_char does),
 * each MENU_CONTROL_BYTE as caret notation ("^@" to "^_", "^?": a caret,
 * then the byte with bit 0x40 flipped) and each C1 control (as
 * word_width tells them) as "M-" and the caret notation of its code less
 * 0x80 ("M-^@" to "M-^_"), so that no word can drive the terminal; in a
 * multibyte locale, each byte of an invalid or unfinished sequence as a
 * backslash, "x" and its two lowercase hex digits ("\x9d"), so that every
 * byte shows; every other byte as it is. text must not be NULL. */
void draw_text(const char *text);

/* The one drawing of a word, shared by draw_text, draw_cut and the
 * program's frames: draws text as draw_text does, handing each byte to
 * out, in at most columns screen columns as draw_cut does; columns < 0
 * draws it whole. Returns the columns drawn (0, drawing nothing, when the
 * text does not fit and columns < 1). text and out must not be NULL. */
int put_word(const char *text, int columns, int (*out)(int));

/* put_word with the matched characters shown: the characters at marks
 * (count of them, in the order of the word, as search_marks gives them;
 * marks may be NULL when count is 0) are drawn between emphasis(1) and
 * emphasis(0), and a text that does not fit in columns columns, whose
 * first mark would be cut off, is scrolled: MENU_SCROLL_MARK stands for
 * the characters left out at its start, and the characters from there
 * on are drawn, the first mark among them and as many of the marks after
 * it as fit, cut with MENU_CUT_MARK when they do not end the text. Returns
 * the columns drawn. emphasis may be NULL: nothing is shown then. text
 * and out must not be NULL. */
#define MENU_SCROLL_MARK '<'
struct menu_mark;
int put_marked(const char *text, int columns, const struct menu_mark *marks,
	       int count, int (*out)(int), void (*emphasis)(int on));

/* The gap between two columns: a column begins MENU_COLUMN_GAP screen
 * columns right of the end of the widest element of the column before. */
#define MENU_COLUMN_GAP 5

/* The layout rule, the one shared by show_elements and the program's
 * scrolling view: whether a column that begins at screen column x and
 * takes width columns fits a window of columns columns, whose last column
 * stays empty (x + width < columns). x and width are at most
 * MENU_WIDTH_MAX + 1 each. */
int column_fits(int x, int width, int columns);

/* Reads the window size of descriptor 0 into win (keeping the former size
 * when that fails), clears the screen and lays every element out afresh,
 * column by column, top to bottom: a column holds as many elements as the
 * window has rows, the next one starts 5 columns right of the column's
 * widest element (by width), and the window's last column stays empty.
 * Each element is drawn as it is placed, and the cursor element again
 * after it, where it is at that moment. When an element does not fit, the screen is
 * cleared, "Please enlarge the window." is written and too_small is 1;
 * that element and those after it keep their former positions. Otherwise
 * too_small is 0. */
void show_elements(void);

/* Draws text as draw_text does, in at most columns screen columns (as
 * word_width counts them): a text that takes more is drawn up to its last
 * character that ends before the last of those columns, and
 * MENU_CUT_MARK follows it, so that a cut text never passes for a whole
 * one. Returns the columns drawn; columns < 1 draws nothing and gives 0.
 * text must not be NULL. */
#define MENU_CUT_MARK '>'
int draw_cut(const char *text, int columns);

/* Moves the terminal's cursor to element i (0 <= i < count) through cm. */
void move_next(int i);

/* Draws element i (0 <= i < count) at its position without the cursor
 * mark: in standout when selected, plain otherwise; the text goes through
 * draw_text. */
void no_underline_refresh(int i);

/* Draws the element at cursor at its position with the cursor mark
 * (underlined, and in standout too when selected) through draw_text, and
 * leaves the terminal in the plain rendition. */
void underline_refresh(void);

/* ---- keys and selection ---- */

/* The longest key that key_length hands out: an escape sequence that has
 * not ended by then is cut there. */
#define MENU_KEY_MAX 32

/* Tells how many of the n bytes at bytes (n >= 1) make up the first key,
 * so that one read holding several keys is handed to char_check key by
 * key. An escape sequence is one key: ESC [ with parameter bytes
 * (0x30-0x3F), intermediate bytes (0x20-0x2F) and a final byte (0x40-0x7E);
 * ESC O and one printable byte; ESC and one other printable byte. A CSI
 * broken by a byte outside those ranges ends before that byte. ESC before
 * any other byte is Escape alone, and any other byte is a key of its own.
 * Returns 0 when the n bytes are an escape sequence that has not ended yet
 * (ESC alone included): whether it is whole depends on bytes still to
 * come. The result is never more than n or MENU_KEY_MAX; n < 1 gives 0. */
int key_length(const char *bytes, int n);

/* Acts on one key, given as its NUL-terminated bytes: "\x1b[A" up,
 * "\x1b[B" down, "\x1b[D" left, "\x1b[C" right, " " toggles the cursor
 * element's selection; anything else goes to quit_term. NULL does
 * nothing. */
void char_check(const char *key);

/* Toggles the selection of the cursor element: a newly selected element is
 * redrawn as the cursor moves down, a deselected one is redrawn in place.
 * Does nothing when there are no elements or the window is too small. */
void select_element(void);

/* "\n" (Enter): restore_term, then the text of every selected element in
 * element order (its own bytes, control bytes included), each followed by
 * " ", then "\n", on the original standard output, one write per byte;
 * the process ends with status 0. When a byte cannot be written, nothing
 * more is written, "menu: cannot write the picked words\n" goes to
 * descriptor 2 and the process ends with status 1. "\x1b" (Escape alone):
 * restore_term and status 0, nothing written. Any other key, and NULL,
 * returns without effect. */
void quit_term(const char *key);

/* The menu's one way out after a key, for quit_term and the program
 * alike: restore_term, then, when picked is not 0,
 * put_picked_by(after, last, block) on the original standard output and
 * status 0, or, when a byte cannot be written, "menu: cannot write the
 * picked words\n" on descriptor 2 and status 1; when picked is 0, nothing
 * is written and the status is cancel_status. Never returns. last must
 * not be NULL when picked is not 0. */
void end_menu(int picked, char after, const char *last, int cancel_status,
	      size_t block);

/* Writes the text of every selected element in element order (its own
 * bytes, control bytes included), each followed by the byte after, then
 * the string last (may be ""), on descriptor 1, one write per byte. A
 * write that fails stops it: nothing more is written, and the result is
 * -1; otherwise 0. last must not be NULL. */
int put_picked(char after, const char *last);

/* put_picked in writes of at most block bytes (block < 1 counts as 1):
 * small pieces are gathered up to 64 KiB or block bytes, whichever is
 * less; a larger piece is written from where it lies. */
int put_picked_by(char after, const char *last, size_t block);

/* ---- words from a file ---- */

/* Internal to read_words and add_lines, so that both split alike: the
 * number of lines of the size bytes at text, each ended by the byte end,
 * a last one without it included. */
size_t count_lines(const char *text, size_t size, char end);

/* Cuts the line that begins at line and ends at the first byte end before
 * stop, or at stop: that byte (stop itself, which must then be writable)
 * becomes a NUL byte, and its address is the result. *plain becomes 1
 * when every byte of the line is in 0x20-0x7e, so that its width is its
 * length, else 0. line <= stop. */
char *cut_line(char *line, char *stop, char end, int *plain);

/* Reads descriptor fd to its end and returns its lines as a word vector
 * (NULL-terminated), in order, each without its "\n"; empty lines are
 * skipped, and a last line without "\n" counts. A line that holds a NUL
 * byte gives the word up to that byte. *count receives the number of
 * words. The vector and its words are one block from malloc, owned by the
 * caller (free the vector alone). On a read error or an exhausted heap the
 * result is NULL, errno tells which (ENOMEM for the heap), *count is 0 and
 * nothing is leaked. count must not be NULL. */
char **read_words(int fd, int *count);

/* Reads descriptor fd to its end into one block from malloc, owned by the
 * caller, with a NUL byte after the bytes read; *size receives their
 * number. Reads interrupted by a signal are retried. On a read error or
 * an exhausted heap the result is NULL, errno tells which (ENOMEM for the
 * heap), *size is 0 and nothing is leaked. size must not be NULL. */
char *read_input(int fd, size_t *size);

/* Makes an element of every line of the size bytes at text, as
 * setup_elements does of words, without a vector: each line end becomes a
 * NUL byte in place, so that each element's text is its line within the
 * caller's text, which must stay valid while the menu runs. The words are
 * those of read_words: empty lines are skipped, a last line without a
 * line end counts, and a line that holds a NUL byte gives the word up to
 * that byte. Leaves cursor alone. Returns count: 0 with elements NULL when
 * there is no word; -1, with count 0 and elements NULL, when there are
 * more than 0x7ffffffe lines or the array cannot be allocated. text must
 * hold size bytes and a NUL byte after them, as read_input gives. */
int setup_lines(char *text, size_t size);

/* Adds, after the count elements made so far (by setup_elements,
 * setup_lines or add_lines; none while elements is NULL), an element for
 * every line of the size bytes at text, as setup_lines makes them, so that
 * words can be taken as they arrive. The array grows with realloc: a
 * pointer to an element does not stay valid, the texts do. A last line
 * without a line end counts, and the byte after it, text[size], becomes
 * its NUL: it must be writable then. The texts must stay valid while the
 * menu runs. Returns the number of elements added; -1, with nothing
 * changed, when there would be more than 0x7ffffffe elements or the array
 * cannot grow. */
int add_lines(char *text, size_t size);

/* add_lines with end_byte in the place of the line end: '\n' gives
 * add_lines itself, '\0' the words of NUL-terminated input, each of
 * which may hold line ends and other controls. Also -1, with errno
 * EOVERFLOW and count as it was, when a word is longer than INT_MAX
 * bytes; errno is ENOMEM for the other failures. */
int add_words(char *text, size_t size, char end_byte);

/* ---- search ---- */

/*
 * A search is blank-separated terms (blanks are spaces and tabs). Terms
 * joined by a "|" between them (a term of "|" alone) form one group, which
 * a word matches when it matches one of its terms; every other term is a
 * group of its own, and a word is shown when it matches every group. A
 * "|" with no term on one side joins nothing and is dropped.
 *
 * A plain term is fuzzy: a word matches it when the term's characters are
 * in the word in their order, with anything between them ("rdkey" matches
 * "read_keys.cpp"). "'" in front makes it exact, a substring of the word;
 * "^" in front ties it to the word's start and "$" after it to the word's
 * end (both: the whole word), and either makes it exact; "!" in front
 * (before any "'" or "^") turns it round, so that only words that do not
 * match the rest are shown, and a term turned round is exact unless "'"
 * follows the "!". With MENU_SEARCH_EXACT a plain term is exact and "'"
 * makes it fuzzy. A backslash makes the blank, tab, backslash, "^", "!",
 * "$", "'" or "|" after it plain text ("\ " is a blank inside a term);
 * before any other byte it is a backslash itself. A term that would be
 * left without text is all text: "!" alone matches words that hold "!".
 *
 * Case is smart: a term with no uppercase letter (no character that
 * search_cell folds) matches any case, folded character by character as
 * search_cell folds (towlower under the LC_CTYPE locale in force beyond
 * ASCII: in UTF-8, "é" matches
 * "CAFÉ"); a term with one matches case exactly ("É" matches "CAFÉ", not
 * "café"). A character of a term that is not a Latin letter with accents
 * also matches such a letter on its own base letter (search_strip), unless
 * MENU_SEARCH_LITERAL: "cafe" matches "café" and "CAFÉ"; "é" matches only
 * "é" (and "É"). A letter followed by combining marks that compose with it
 * (search_compose) is one character, its precomposed form, in a query and
 * in a word alike: "e" and U+0301 matches "é" and the other way round. A
 * byte that is not part of a valid character matches only the same byte.
 *
 * A word that matches has a score, the higher the better (search_score):
 * the scheme is told at the top of search_walk.cpp.
 */

/* The ways of search_compile_as, or-ed together. */
#define MENU_SEARCH_EXACT 1   /* plain terms exact, "'" fuzzy */
#define MENU_SEARCH_LITERAL 2 /* accents match only themselves */

/* One term: length characters (folded by search_cell unless exact_case),
 * what ties it, whether it is fuzzy, whether it matches case exactly,
 * and its group's number (groups are numbered from 0 in the order typed;
 * the terms of one group follow each other). quick, internal to
 * search_walk, holds two words of 64 bits a character: the ASCII bytes
 * that alone may be a character matching it. */
typedef struct menu_term {
	const wint_t *chars;
	int length;
	int at_start;
	int at_end;
	int exclude;
	int fuzzy;
	int exact_case;
	int group;
	const unsigned long long *quick;
} menu_term;

/* A search made ready by search_compile: count terms, in the order typed,
 * all in one block that search_free gives back; literal is 1 when accents
 * match only themselves. */
typedef struct menu_search {
	menu_term *terms;
	int count;
	int literal;
} menu_search;

/* Makes the search of the length bytes at query (no NUL needed) in
 * *search, in the ways of flags (MENU_SEARCH_EXACT, MENU_SEARCH_LITERAL),
 * folded under the locale in force. Returns 0; -1 with errno ENOMEM and
 * *search empty (count 0: every word matches) when memory runs out.
 * Whatever *search held before is not freed. query may be NULL when
 * length is 0; search must not be NULL. */
int search_compile_as(menu_search *search, const char *query, size_t length,
		      int flags);

/* search_compile_as with no flags: plain terms fuzzy, accents folded. */
int search_compile(menu_search *search, const char *query, size_t length);

/* Gives back the block of *search and leaves it empty. search must not be
 * NULL; an empty search is fine. */
void search_free(menu_search *search);

/* Whether the length bytes at word match every group of *search: 1 or 0.
 * An empty search matches every word. Neither pointer may be NULL. */
int search_match(const menu_search *search, const char *word, size_t length);

/* The highest score a search can give. */
#define MENU_SCORE_MAX 65535

/* How well the length bytes at word match *search: -1 when they do not,
 * else 0 to MENU_SCORE_MAX, the higher the better; an empty search gives 0
 * to every word. The cost of a fuzzy term of m characters is bounded by
 * MENU_SCORE_SPAN: a word of at most that many bytes is scored by the best
 * alignment, in at most MENU_SCORE_SPAN x m steps; a longer one by the
 * first alignment from its left, in one pass over its bytes. Neither
 * pointer may be NULL. */
#define MENU_SCORE_SPAN 512
int search_score(const menu_search *search, const char *word, size_t length);

/* A place in a word: the bytes of one character, from byte at on. */
typedef struct menu_mark {
	size_t at;
	size_t bytes;
} menu_mark;

/* The characters of the length bytes at word that *search matched as
 * search_score scores them (of the terms not turned round; of a group,
 * the term with the best score): their places, in the order of the word,
 * each once, at most most of them (the first ones) in marks. Returns how
 * many were stored: 0 when the word does not match, or the search is
 * empty. marks may be NULL when most is 0; word and search must not be. */
int search_marks(const menu_search *search, const char *word, size_t length,
		 menu_mark *marks, int most);

/* Internal to search_score and search_marks, so that the two agree: the
 * score of word as search_score gives it; when most > 0, also its marks,
 * as search_marks gives them, and their number in *count. */
int search_walk(const menu_search *search, const char *word, size_t length,
		menu_mark *marks, int most, int *count);

/* Whether a search of the length bytes at query followed by the byte c can
 * only show fewer words than the query alone, so that only the words it
 * shows need to be looked at again: 1 when c adds a plain ASCII character
 * to a term that is not turned round, or starts a new term that is not
 * joined by "|" to the one before; else 0 (a byte from 0x80 on may end a
 * character begun before it). */
int search_narrows(const char *query, size_t length, char c);

/* One character of a search or a word, as search_cell reads it: ch its
 * value (MENU_FOLD_RAW + the byte for a byte that starts no valid
 * character), fold its value folded (A-Z to a-z in every locale, any
 * other character by towlower), bytes how many bytes it takes (combining
 * marks composed into it included). */
typedef struct menu_cell {
	wint_t ch;
	wint_t fold;
	size_t bytes;
} menu_cell;

/* Internal to the search, so that a query and a word are read alike: the
 * character at p (left > 0 bytes remain) into *cell, with the combining
 * marks after it that compose with it (search_compose) taken into it. */
#define MENU_FOLD_RAW 0x110000u
void search_cell(const char *p, size_t left, menu_cell *cell);

/* How search_cell folds an ASCII character c, for the fast paths of its
 * callers too: A-Z to a-z, the rest as it is. */
#define MENU_FOLD_ASCII(c) ((c) >= 'A' && (c) <= 'Z' ? (c) + ('a' - 'A') : (c))

/* The folded value of the character at p as search_cell reads it, its
 * byte count stored in *used. */
wint_t search_fold(const char *p, size_t left, size_t *used);

/* The base letter of a Latin letter with accents (U+00C0-U+024F,
 * U+1E00-U+1EFF) whose decomposition is an ASCII letter and combining
 * marks, or that has a stroke (ø, đ, ł, ħ, ŧ): "é" gives "e", "Ł" "L";
 * any other character is given back as it is. */
wint_t search_strip(wint_t c);

/* The precomposed Latin letter (U+00C0-U+024F, U+1E00-U+1EFF) of letter
 * and the combining mark after it, or 0 when they have none. */
wint_t search_compose(wint_t letter, wint_t mark);

/* ---- screen and cursor routines the modules rely on ---- */

/*
 * up, down, left and right do nothing when there are no elements or while
 * the window is too small (too_small is 1); each redraws the element it
 * leaves without the cursor mark and the one it reaches with it.
 */

/* Clears the terminal screen through cl; does nothing while cl is not
 * loaded. */
void clear_term(void);

/* The cursor moves to the previous element (column-major order); nothing
 * at the first element. */
void up(void);

/* The cursor moves to the next element (column-major order); at the last
 * element it stays. Either way the element it was on is redrawn, then the
 * cursor element, so a selection just made shows. */
void down(void);

/* The cursor moves to the same row of the previous column; nothing in the
 * first column. */
void left(void);

/* The cursor moves to the same row of the next column, or to the last
 * element when that column is shorter; nothing in the last column. */
void right(void);

/* Starts the cursor mark (underline, us). */
void underline_on(void);

/* Starts the selection mark (standout, so). */
void highlight_on(void);

/* Ends both marks (se, then ue): the plain rendition follows. */
void highlight_off(void);

#ifdef __cplusplus
}
#endif

#endif
