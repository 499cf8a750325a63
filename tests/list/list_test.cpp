/*
 * Builds short lists of one-letter payloads with make_list, runs a list routine on them and reads
 * the outcome back with labels_of, or catches what it prints with capture. The wrapped malloc and
 * free share counters and a failure switch with the tests. A test sets these just before the calls
 * it measures and clears the switch straight after. Nodes are freed through release; payloads live
 * in static or stack storage and are never freed.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "list.h"

/* The test executable is linked with --wrap=malloc and --wrap=free, so
 * every allocation made by the list archive passes through here and can be
 * made to fail, and every block it releases is counted. */
extern "C" void *__real_malloc(size_t size);
extern "C" void __real_free(void *ptr);

namespace {

// Nothing resets these between tests, so a test zeroes a counter right before the calls it counts.
int malloc_calls;
bool malloc_fails;
int free_calls;
void *last_freed;

/* Runs fn with descriptor 1 sent to a scratch file and returns the bytes
 * written there. */
template <typename Fn> std::string capture(Fn fn)
{
	FILE *tmp = std::tmpfile();
	int saved = dup(1);
	std::string out;
	char buf[256];
	ssize_t n;

	if (!tmp || saved < 0) {
		ADD_FAILURE() << "cannot redirect descriptor 1";
		return out;
	}
	// Only bytes that reach the descriptor before fn returns are caught; text left in a stdio
	// buffer would miss the file.
	dup2(fileno(tmp), 1);
	fn();
	// Descriptor 1 is put back before anything else, so that later test output goes to its usual
	// place.
	dup2(saved, 1);
	close(saved);
	// The duplicated descriptor shares its file offset with tmp, so after fn's writes it stands at
	// the end and reading must start over from 0.
	lseek(fileno(tmp), 0, SEEK_SET);
	while ((n = read(fileno(tmp), buf, sizeof(buf))) > 0)
		out.append(buf, (size_t)n);
	std::fclose(tmp);
	return out;
}

/* Payloads are one-letter labels, so a list reads as a string. */
char letters[] = "abcdefghijklmnopqrstuvwxyz";

// Takes 'a' to 'z' only. The same letter gives the same address each time, so tests can compare
// payloads as pointers.
void *label(char c)
{
	return &letters[c - 'a'];
}

s_node *make_list(const std::string &labels)
{
	s_node *first = NULL;

	// Builds from the last label to the first, each new node pointing at the one made before. The
	// test comes before the decrement, so the unsigned index ends at 0 and an empty string gives
	// an empty list.
	for (size_t i = labels.size(); i-- > 0;) {
		first = new_node(label(labels[i]), first, 0);
		if (!first)
			abort();
	}
	return first;
}

/* Reads the labels back; a cycle or an overlong chain shows as '!'. */
std::string labels_of(const s_node *first)
{
	std::string s;

	for (int i = 0; first; first = first->next, i++) {
		if (i == 64)
			return s + "!";
		// A NULL payload reads as '0', which no label uses.
		s += first->data ? *(const char *)first->data : '0';
	}
	return s;
}

// Relies on remove_node moving the head on at each call; otherwise the loop would not end.
void release(s_node **head)
{
	while (*head)
		remove_node(head);
}

} // namespace

// The linker looks for exactly this name, so the function needs C linkage and stays outside the
// unnamed namespace. Refused calls are counted too.
extern "C" void *__wrap_malloc(size_t size)
{
	malloc_calls++;
	if (malloc_fails)
		return NULL;
	return __real_malloc(size);
}

extern "C" void __wrap_free(void *ptr)
{
	free_calls++;
	// Kept for comparing addresses only; the block is gone once the next line has run.
	last_freed = ptr;
	__real_free(ptr);
}

TEST(CountSNodes, CountsEveryNode)
{
	s_node *list = make_list("abc");

	EXPECT_EQ(count_s_nodes(NULL), 0);
	EXPECT_EQ(count_s_nodes(node_at(list, 2)), 1);
	EXPECT_EQ(count_s_nodes(list), 3);
	release(&list);
}

TEST(NodeAt, ClampsToFirstAndLast)
{
	static const struct {
		int pos;
		char label;
	} cases[] = {
		{INT_MIN, 'a'}, {-5, 'a'}, {0, 'a'}, {1, 'b'},
		{2, 'c'}, {3, 'c'}, {99, 'c'}, {INT_MAX, 'c'},
	};
	s_node *list = make_list("abc");

	for (const auto &c : cases) {
		s_node *node = node_at(list, c.pos);

		ASSERT_NE(node, nullptr) << "position " << c.pos;
		EXPECT_EQ(node->data, label(c.label)) << "position " << c.pos;
		EXPECT_EQ(elem_at(list, c.pos), label(c.label)) << "position " << c.pos;
	}
	EXPECT_EQ(node_at(NULL, 0), nullptr);
	EXPECT_EQ(node_at(NULL, -1), nullptr);
	release(&list);
}

TEST(ElemAt, NullForEmptyListAndForNullPayload)
{
	s_node *list = make_list("ab");

	// Position 1 is then NULL by its payload, and position 7 as well, since it clamps to the same
	// last node.
	list->next->data = NULL;
	EXPECT_EQ(elem_at(NULL, 0), nullptr);
	EXPECT_EQ(elem_at(list, 1), nullptr);
	EXPECT_EQ(elem_at(list, 7), nullptr);
	EXPECT_EQ(elem_at(list, 0), label('a'));
	release(&list);
}

TEST(RemoveNode, NullHeadOrEmptyListChangesNothing)
{
	s_node *list = NULL;

	free_calls = 0;
	EXPECT_EQ(remove_node(NULL), nullptr);
	EXPECT_EQ(remove_node(&list), nullptr);
	EXPECT_EQ(list, nullptr);
	EXPECT_EQ(free_calls, 0);
}

/* Each call releases exactly the node it unlinks, one block, and never the
 * payload. */
TEST(RemoveNode, HandsBackPayloadsInListOrder)
{
	s_node *list = make_list("abc");

	list->next->data = NULL;
	// '0' marks the node whose payload was set to NULL. What remains of the string after the
	// current letter is what must remain in the list: 2 nodes after removing 'a'.
	for (const char *expect = "a0c"; *expect; expect++) {
		s_node *first = list;
		void *payload = *expect == '0' ? NULL : label(*expect);
		void *got;
		int frees;

		free_calls = 0;
		got = remove_node(&list);
		// Copied before the checks, so that nothing they free can enter the count.
		frees = free_calls;
		EXPECT_EQ(got, payload);
		EXPECT_EQ(frees, 1) << "removing " << *expect;
		EXPECT_EQ(last_freed, (void *)first) << "removing " << *expect;
		EXPECT_EQ(count_s_nodes(list), (int)strlen(expect) - 1);
	}
	EXPECT_EQ(list, nullptr);
	free_calls = 0;
	EXPECT_EQ(remove_node(&list), nullptr);
	EXPECT_EQ(free_calls, 0);
}

TEST(NewNode, HoldsPayloadAndNext)
{
	s_node *tail = make_list("b");
	s_node *node = new_node(label('a'), tail, 0);

	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->data, label('a'));
	EXPECT_EQ(node->next, tail);
	// Releases the tail as well, as it now hangs from node; a separate release of tail would free
	// it twice.
	release(&node);

	malloc_fails = true;
	node = new_node(label('a'), NULL, 0);
	// The switch goes off before the check, which may need memory itself to report a failure.
	malloc_fails = false;
	EXPECT_EQ(node, nullptr);
}

TEST(AddElem, PutsPayloadAtTheFront)
{
	s_node *list = NULL;

	add_elem(label('c'), &list);
	add_elem(label('b'), &list);
	add_elem(label('a'), &list);
	EXPECT_EQ(labels_of(list), "abc");
	release(&list);
}

TEST(AddElem, NullArgumentsAllocateNothing)
{
	s_node *list = make_list("ab");
	s_node *first = list;

	malloc_calls = 0;
	add_elem(NULL, &list);
	add_elem(label('z'), NULL);
	EXPECT_EQ(malloc_calls, 0);
	EXPECT_EQ(list, first);
	EXPECT_EQ(labels_of(list), "ab");
	release(&list);
}

TEST(AddElem, ExhaustedHeapLeavesListAsItWas)
{
	s_node *list = make_list("ab");
	s_node *first = list;
	// An empty list is tried too: its head must stay NULL when no node can be made.
	s_node *empty = NULL;

	malloc_fails = true;
	add_elem(label('z'), &list);
	add_elem(label('z'), &empty);
	malloc_fails = false;
	EXPECT_EQ(list, first);
	EXPECT_EQ(labels_of(list), "ab");
	EXPECT_EQ(empty, nullptr);
	release(&list);
}

TEST(AddNodeAt, PutsNodeAtPosition)
{
	// The last column is what the call prints. Between two nodes, position p gives p - 1 newlines:
	// 4 in "abcde" gives three, 1 in "abc" none. Insertion at the front or the end prints nothing,
	// and positions out of range clamp to those two.
	static const struct {
		const char *before;
		int pos;
		const char *after;
		const char *written;
	} cases[] = {
		{"abc", 0, "zabc", ""},
		{"abc", 1, "azbc", ""},
		{"abc", 2, "abzc", "\n"},
		{"abc", 3, "abcz", ""},
		{"abc", 10, "abcz", ""},
		{"abc", INT_MAX, "abcz", ""},
		{"abc", -1, "zabc", ""},
		{"abc", INT_MIN, "zabc", ""},
		{"abcde", 4, "abcdze", "\n\n\n"},
		{"a", 1, "az", ""},
		{"a", -1, "za", ""},
		{"", 0, "z", ""},
		{"", 5, "z", ""},
		{"", -3, "z", ""},
	};

	for (const auto &c : cases) {
		s_node *list = make_list(c.before);
		/* A stale next must be overwritten on every path. */
		s_node *stale = make_list("x");
		s_node *node = new_node(label('z'), stale, 0);
		std::string out = capture([&] { add_node_at(node, &list, c.pos); });

		EXPECT_EQ(labels_of(list), c.after) << c.before << " at " << c.pos;
		EXPECT_EQ(out, c.written) << c.before << " at " << c.pos;
		release(&list);
		// Once node's next has been overwritten nothing else points to this list, so it is freed
		// by itself. Had the old link survived, the release above would already have freed it.
		release(&stale);
	}
}

TEST(AddNodeAt, NullNodeOrHeadChangesNothing)
{
	s_node *list = make_list("ab");
	s_node *node = new_node(label('z'), NULL, 0);
	std::string out = capture([&] {
		add_node_at(NULL, &list, 1);
		add_node_at(node, NULL, 1);
	});

	EXPECT_EQ(out, "");
	EXPECT_EQ(labels_of(list), "ab");
	EXPECT_EQ(node->next, nullptr);
	release(&list);
	// A refused node still belongs to the caller.
	release(&node);
}

TEST(AddNodeAndAppend, IgnoreNullArguments)
{
	s_node *list = make_list("ab");
	s_node *node = new_node(label('z'), NULL, 0);

	add_node(NULL, &list);
	append(NULL, &list);
	add_node(node, NULL);
	append(node, NULL);
	EXPECT_EQ(labels_of(list), "ab");
	release(&list);
	release(&node);
}

TEST(TraverseInt, WritesEachValueThenSpaceThenNewline)
{
	static int answer = 42, lowest = INT_MIN, highest = INT_MAX, zero = 0,
		   minus = -7;
	// An empty list still prints its newline, and a NULL payload prints as a word in its place
	// without ending the walk.
	const struct {
		std::vector<int *> payloads;
		const char *expected;
	} cases[] = {
		{{}, "\n"},
		{{&answer}, "42 \n"},
		{{&answer, NULL, &minus}, "42 NULL -7 \n"},
		{{&lowest, &highest, &zero}, "-2147483648 2147483647 0 \n"},
		{{NULL}, "NULL \n"},
	};

	for (const auto &c : cases) {
		s_node *list = NULL;

		for (size_t i = c.payloads.size(); i-- > 0;)
			list = new_node(c.payloads[i], list, 0);
		EXPECT_EQ(capture([&] { traverse_int(list); }), c.expected);
		release(&list);
	}
}

TEST(PrintInt, WritesNothingForNullNodeOrPayload)
{
	int v = -15;
	// These nodes are on the stack, so they must not go to release, which would pass them to free.
	s_node node = {&v, NULL};
	s_node empty = {NULL, NULL};

	EXPECT_EQ(capture([&] { print_int(&node); }), "-15");
	EXPECT_EQ(capture([&] {
		print_int(NULL);
		print_int(&empty);
	}), "");
}
