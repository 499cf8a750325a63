#ifndef MY_H
#define MY_H

/*
 * The support library: character and string output, string primitives,
 * number printing, string search and joining, word vectors.
 *
 * Strings are NUL-terminated byte strings; no character set is assumed.
 * Lengths, positions and counts are int. Characters compare as signed
 * 8-bit values (0x80..0xFF sort below 0x01..0x7F).
 * Output goes to descriptor 1, one write(2) of one byte per character,
 * unbuffered, so nothing ever needs flushing and the output routines may be
 * called from a signal handler.
 * Misuse is reported by a sentinel: -1 for an int result, NULL for a
 * pointer result. Every block returned belongs to the caller, who releases
 * it with free(3). A routine that cannot allocate returns its sentinel,
 * leaves its inputs as they were and leaks nothing.
 * A string longer than INT_MAX bytes has no int length, and is misuse for
 * every routine that gives a length or a position, copies, joins,
 * duplicates or splits: it gives its sentinel and writes and allocates
 * nothing. So does a join whose result would be longer than INT_MAX bytes.
 * A string of exactly INT_MAX bytes is within the limit: taken, and made
 * (in a block of INT_MAX + 1 bytes) where memory allows. Each block is
 * sized from the same lengths its copy goes by. my_str, my_strcmp and the
 * pointer searches take strings of any length, and so do my_strncmp,
 * my_strncpy and the b of my_strnconcat, which read no further than n.
 * The routines that walk strings read them a block at a time, and may read
 * bytes after the end of a string (its NUL, or the last byte a bound lets
 * in) or before its start, within the same aligned block or page. Such
 * bytes never change a result, and no read reaches a page that holds none
 * of the string's own bytes. AddressSanitizer does not check these
 * routines' reads.
 * Under valgrind they read exactly instead: each byte by itself, none past
 * the one that decides (the NUL, the byte searched for, the first
 * difference, the bound), so memcheck needs no suppression file and
 * reports a read of a freed or unterminated string at the routine that
 * makes it. The process is found to run under valgrind through valgrind's
 * header, when the library is built where that is installed; a library
 * built without it reads ahead under valgrind too and installs a
 * suppression file for those reads. `pkg-config --variable=memcheck
 * chatkit-my` says which: exact or suppressions (see chatkit-my(3)).
 */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- core text routines ---- */

/* Writes the byte c to descriptor 1 with one write; the result is ignored. */
void my_char(char c);

/* Writes the bytes of str up to its NUL, each through my_char. Adds no line
 * end. NULL writes nothing. */
void my_str(const char *str);

/* Number of bytes before the NUL; -1 for NULL or for a string longer than
 * INT_MAX bytes. */
int my_strlen(const char *str);

/* Copies src and its NUL into dst, which must hold my_strlen(src) + 1 bytes,
 * and returns dst. A NULL src leaves dst untouched (no NUL written) and
 * returns dst; a NULL dst returns NULL. A src longer than INT_MAX bytes
 * returns NULL and writes nothing: it is measured before the copy. */
char *my_strcpy(char *dst, const char *src);

/* Returns a new copy of str, owned by the caller; NULL for NULL, for a
 * string longer than INT_MAX bytes, or when the heap is exhausted. */
char *my_strdup(const char *str);

/* Compares at most n leading characters of a and b as signed bytes and
 * returns -1, 0 or 1. A negative n counts as 0. NULL decides first, for
 * every n: both NULL give 0, only a NULL gives -1, only b NULL gives 1.
 * When the first min(n, len a, len b) characters agree: 0 if that count is
 * n, else the shorter string is the lower (equal lengths give 0). So
 * my_strncmp("/exit", text, 5) is 0 exactly when text begins with "/exit".
 * Only the first n bytes of each string decide, so a fixed-size buffer
 * need not be terminated within them, and either string may be of any
 * length. */
int my_strncmp(const char *a, const char *b, int n);

/* Like my_strncmp without a bound: 0 exactly when a and b are equal; -1 or
 * 1 otherwise, the shorter string being the lower when one is a prefix of
 * the other. Both NULL give 0, only a NULL gives -1, only b NULL gives 1.
 * The whole strings are compared, whatever their length. */
int my_strcmp(const char *a, const char *b);

/* Reads a decimal number: skips every byte before the first digit, each
 * '-' among them flipping the sign, then reads the run of digits and
 * ignores the rest. The value wraps in 32 bits ("4294967297" gives 1,
 * "2147483648" gives INT_MIN). No digit gives 0. NULL writes "NULL. " and
 * returns 0. */
int my_atoi(const char *str);

/* ---- number and alphabet printing ---- */

/* Prints n in decimal: "-" then the digits of the magnitude for a negative
 * n (INT_MIN included); no leading zeros, no newline. */
void my_int(int n);

/* Prints n in the digit set base: the byte at position d of base is the
 * digit of value d, the radix is my_strlen(base). A negative n prints "-"
 * and its magnitude. 0 prints base[0] once. With a radix of 1 the
 * magnitude is printed as that many base[0] followed by one NUL byte.
 * A NULL base prints "Error: NULL base", an empty one "Error: empty set",
 * and nothing else. */
void my_num_base(int n, const char *base);

/* Prints the 26 capital letters A to Z. */
void my_alpha(void);

/* Prints the ten digits 0 to 9. */
void my_digits(void);

/* ---- string search, reversal and joining ---- */

/* Reverses str in place (the NUL stays) and returns its length; -1 for
 * NULL, and for a string longer than INT_MAX bytes, which is left as it
 * was. str must be writable. */
int my_revstr(char *str);

/* Position of the first byte equal to c; -1 when there is none, when str
 * is NULL, or when str is longer than INT_MAX bytes, wherever the byte is.
 * The NUL is never found. */
int my_strindex(const char *str, char c);

/* Position of the last byte equal to c; -1 when there is none, when str is
 * NULL, or when str is longer than INT_MAX bytes. The NUL is never found. */
int my_strrindex(const char *str, char c);

/* Pointer into str to the first byte equal to c; NULL when there is none or
 * str is NULL. The NUL is never found. str may be of any length. */
char *my_strfind(const char *str, char c);

/* Pointer into str to the last byte equal to c; NULL when there is none or
 * str is NULL. The NUL is never found. str may be of any length. */
char *my_strrfind(const char *str, char c);

/* New string holding a followed by b, owned by the caller. A NULL side
 * counts as empty; NULL when both are NULL, when a side or the result
 * would be longer than INT_MAX bytes, or when the heap is exhausted. */
char *my_strconcat(const char *a, const char *b);

/* Like my_strconcat, but takes at most n bytes of b (a negative n takes
 * none): a whole, then the first min(n, len b) bytes of b. Only the first
 * n bytes of b count, so b need not be terminated within them and may be
 * of any length. A NULL side counts as empty; NULL when both are NULL,
 * when a or the result would be longer than INT_MAX bytes, or when the
 * heap is exhausted. */
char *my_strnconcat(const char *a, const char *b, int n);

/* Copies the first n bytes of src into dst, stopping early at a NUL of src,
 * and then writes one NUL; returns dst. dst must hold n + 1 bytes; src
 * need not be terminated within its first n bytes, and may be of any
 * length. A negative n counts as 0. A NULL src writes only the NUL; a NULL
 * dst returns NULL and writes nothing. */
char *my_strncpy(char *dst, const char *src, int n);

/* ---- word vectors ---- */

/* A word vector is an array of pointers to strings ended by a NULL slot. */

/* Splits str into its words: the maximal runs of bytes other than tab,
 * space and newline. Returns a new vector; the array and every word are
 * separate blocks owned by the caller (free each word, then the array).
 * A string without words gives an empty vector (first slot NULL), never
 * NULL. NULL for a NULL str, for a str longer than INT_MAX bytes (then
 * nothing is allocated), or when the heap is exhausted, in which case
 * nothing is leaked. */
char **my_str2vect(const char *str);

/* Joins the words of vect with one space between each two, into a new
 * string owned by the caller. NULL for a NULL or empty vector, for a word
 * longer than INT_MAX bytes or a joined string that would be (then nothing
 * is allocated), or when the heap is exhausted. A joined string of exactly
 * INT_MAX bytes is made, in a block of INT_MAX + 1 bytes, for which
 * my_vect_size gives -1. */
char *my_vect2str(char *const *vect);

/* Sum over the words of (length + 1): the size of the block my_vect2str
 * fills, NUL included; 0 for an empty vector; -1 for NULL, for a word
 * longer than INT_MAX bytes, or when the sum would pass INT_MAX (as it
 * does for a joined string of INT_MAX bytes, which my_vect2str makes). */
int my_vect_size(char *const *vect);

#ifdef __cplusplus
}
#endif

#endif
