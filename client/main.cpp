/*
 * Turns the command line into one chat session. Options are read first and may end the process;
 * then the host and port operands are checked, the signal handlers set, and the connection made
 * before any input is read. One zeroed frame buffer and one input state serve both the login and
 * the message loop, whose result becomes the exit status.
 */
#include <getopt.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "client.h"
#include "my.h"

namespace {

const char usage_text[] = "Invalid Input: ./client [host] [port]\n";

const char help_text[] =
	"Usage: client [-l] HOST PORT\n"
	"       client --help | --version\n"
	"\n"
	"Connects to the chat server at HOST and PORT, asks for a user name,\n"
	"then sends each line of standard input to the server as a message\n"
	"and waits at most two seconds for its acknowledgement.\n"
	"\n"
	"Options (before HOST; arguments after PORT are ignored):\n"
	"  -l, --lines    read standard input a line at a time: the first line\n"
	"                 is the user name, each further line one message;\n"
	"                 use it when a script or a pipe feeds the client\n"
	"      --help     show this help and end\n"
	"      --version  show the version and end\n"
	"\n"
	"Arguments:\n"
	"  HOST  a host name, an IPv6 address or a dotted IPv4 address\n"
	"  PORT  the server's TCP port, 1 to 65535\n"
	"\n"
	"Without -l, what one read of standard input returns (at most 256\n"
	"bytes) is one message, so lines that arrive together travel together.\n"
	"In a message, \"/nick NAME\" renames you, \"/me TEXT\" sends an emote\n"
	"and \"/exit\" leaves.\n"
	"\n"
	"With -l, \"/exit\" and \"/nick\" act only at the start of a line; a\n"
	"line of 256 bytes is one message, a longer one goes in pieces; a \"\\r\"\n"
	"before the line end is dropped; a line holding a NUL byte is sent up\n"
	"to it, with a warning; a last line without a line end is sent whole;\n"
	"failures are written to standard error.\n"
	"\n"
	"While it waits for a line, the client watches the connection: when\n"
	"the server closes it, the client ends at once (\"Server closed the\n"
	"connection.\").\n"
	"\n"
	"Exit status:\n"
	"  0  the chat ended: after /exit, or at the end of input at a message\n"
	"     prompt; also after --help and --version\n"
	"  1  wrong arguments, no connection, no user name read or sent, a\n"
	"     message that could not be sent or was not acknowledged (\"No ack\n"
	"     from server.\"), the server closing the connection while the\n"
	"     client waits for a line, no acknowledgement within two seconds,\n"
	"     an interrupt, or no memory\n";

// Each long name maps to a letter that read_options tests. Only 'l' is also in its short option
// string, so "-h" or "-V" counts as a mistake and gets the usage text.
const struct option long_options[] = {
	{ "lines", no_argument, NULL, 'l' },
	{ "help", no_argument, NULL, 'h' },
	{ "version", no_argument, NULL, 'V' },
	{ NULL, 0, NULL, 0 },
};

/*
 * Options end at the first operand ('+'): a port such as "-80" must reach
 * the port check as an operand, not be taken for options. Every mistake
 * gets the usage text on standard output, as the client writes nothing to
 * standard error. Returns the index of the first operand.
 */
int read_options(int argc, char **argv, struct user_input *in)
{
	int c;

	// Keeps getopt_long from printing its own message about a bad option.
	opterr = 0;
	while ((c = getopt_long(argc, argv, "+l", long_options, NULL)) != -1) {
		if (c == 'l') {
			in->by_line = 1;
			// Takes effect at once, so the order of options matters: with "-l --bad" the usage
			// text goes to descriptor 2, with "--bad -l" to descriptor 1.
			fail_fd = 2;
		} else if (c == 'h') {
			my_str(help_text);
			exit(0);
		} else if (c == 'V') {
			my_str("client " CHATKIT_VERSION "\n");
			exit(0);
		} else {
			error_func(usage_text);
		}
	}
	return optind;
}

}

/* Running out of memory has no message of its own: the client closes the
 * connection and ends with status 1 without a word. */
int main(int argc, char **argv)
{
	struct user_input in = {};
	int first = read_options(argc, argv, &in);
	char *frame;
	char *name;
	int port;
	int r;

	// Counts operands, not arguments: "client -l host 4242" has argc 4 and first 2, which leaves
	// the two needed.
	if (argc - first < 2)
		error_func(usage_text);
	port = chat_port(argv[first + 1]);
	if (port < 0)
		error_func("Invalid Input: ./client [host] [port].\n");
	signal(SIGINT, exit_client);
	// Must be set before chat_loop arms its alarm: the default action of SIGALRM would kill the
	// client without its exit message.
	signal(SIGALRM, exit_client);
	connect_server(argv[first], port);
	// The extra byte stays zero, so a frame filled to FRAME_SIZE still ends as a string.
	frame = (char *)calloc(FRAME_SIZE + 1, 1);
	if (!frame) {
		close(sockfd);
		error_func("");
	}
	name = log_in(frame, &in);
	// Takes the same input state as log_in, since in line mode its buffer may already hold lines
	// that follow the name. The name goes by address because "/nick" frees and replaces it.
	r = chat_loop(frame, &name, &in);
	close(sockfd);
	free(frame);
	free(name);
	// Returned as it is, -1 would reach the shell as status 255. The name is NULL here, which free
	// accepts.
	if (r < 0)
		error_func("");
	return r;
}
