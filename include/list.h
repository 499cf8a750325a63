#ifndef LIST_H
#define LIST_H

/*
 * A singly linked list of untyped payloads.
 *
 * A list is a pointer to its first node; NULL is the empty list. Routines
 * that only read a list take its first node; routines that change it take
 * the address of the caller's variable holding the first node (the head)
 * and update that variable when the first node changes.
 *
 * Positions and counts are int; position 0 is the first node.
 * The list never reads, copies or releases a payload: payloads belong to
 * the caller. Nodes are malloc(3) blocks, released with free(3) by
 * remove_node, so every node linked into a list must come from malloc
 * (new_node gives such nodes).
 * Output goes to descriptor 1 through my_str and my_char, unbuffered.
 * No routine keeps state between calls; none reports errors or writes
 * messages: NULL arguments give the empty result or leave the list as it
 * was.
 */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct s_node {
	void *data;
	struct s_node *next;
} s_node;

/* ---- building blocks ---- */

/* Returns a new node holding data and followed by next, owned by the
 * caller (release it with free, or let remove_node do it once it is in a
 * list). data and next may be NULL. kind is a tag reserved for typed
 * payloads; no routine gives it a meaning yet: pass 0. NULL when the heap
 * is exhausted. */
s_node *new_node(void *data, s_node *next, int kind);

/* Makes node the first node of the list at head; the former nodes follow
 * it in their order (node's own next is overwritten). A NULL node or a
 * NULL head address changes nothing, so the result of a failed new_node
 * can be handed on unchecked. */
void add_node(s_node *node, s_node **head);

/* Makes node the last node of the list at head, after all former nodes in
 * their order (node's next becomes NULL); on an empty list it becomes the
 * only node. Walks the whole list. A NULL node or a NULL head address
 * changes nothing. */
void append(s_node *node, s_node **head);

/* Writes the int that node->data points to in decimal with my_int: "-"
 * and the digits for a negative value, no padding, no line end. A NULL
 * node or a NULL data writes nothing. */
void print_int(const s_node *node);

/* ---- the list routines ---- */

/* Number of nodes from first to the end; 0 for NULL. */
int count_s_nodes(const s_node *first);

/* The node at position n, clamped: n <= 0 gives the first node, n at or
 * past the last position gives the last node. NULL for an empty list. */
s_node *node_at(s_node *first, int n);

/* The data of the node node_at(first, n) gives; NULL for an empty list,
 * and also for a node whose data is NULL (the two are not told apart). */
void *elem_at(s_node *first, int n);

/* Unlinks the first node of the list at head, releases the node with free
 * and returns its data, which stays the caller's. NULL, with nothing
 * changed, for a NULL head address or an empty list; a removed node whose
 * data was NULL also gives NULL (compare count_s_nodes to tell). */
void *remove_node(s_node **head);

/* Puts data at the front of the list at head, in a node from new_node.
 * A NULL data or a NULL head address does nothing and allocates nothing.
 * When the heap is exhausted the list is left as it was. */
void add_elem(void *data, s_node **head);

/* Links node into the list at head so that it becomes element n; the
 * former element n and all after it follow node in their order.
 * n <= 0, or an empty list whatever n is: node goes to the front
 * (add_node). A negative n thus means the front, the same clamp node_at
 * applies. n at or past the count: node goes to the end (append).
 * 0 < n < count: the list is walked to element n - 1 and one "\n" is
 * written before each of the n - 1 steps; no other case writes anything.
 * A NULL node or a NULL head address does nothing. node must not already
 * be in the list. */
void add_node_at(s_node *node, s_node **head, int n);

/* Writes the list on one line: for each node its int (print_int), or
 * "NULL" for a NULL data, each followed by one space; then "\n".
 * An empty list writes only "\n". */
void traverse_int(const s_node *first);

#ifdef __cplusplus
}
#endif

#endif
