/*
 * Turns the command line into a struct server_options, or ends the process with a message and
 * status 1. server_options clears the struct, sets the defaults and lets getopt_long walk the
 * options, handing each value to a small parser that checks it before it is stored. What
 * getopt_long itself rejects goes to bad_option, and the refusals here all end in
 * bad_command_line, which does not return, so code after a check can rely on the value. The port
 * is read last, from the first argument that is not an option.
 */
#include <getopt.h>
#include <limits.h>
#include <stdlib.h>

#include "my.h"
#include "proxy.h"
#include "server.h"

namespace {

const char bad_usage[] = "Invalid Input: ./server [port]\n";

const char help[] =
	"Usage: server [OPTION]... PORT\n"
	"       server [OPTION]...        (socket handed over on descriptor 3)\n"
	"Serve the chat on TCP port PORT (1 to 65535, digits only) of every\n"
	"IPv6 and IPv4 address, one process per connection; the log goes to\n"
	"standard output.\n"
	"Arguments after PORT are ignored. Under socket activation (LISTEN_PID\n"
	"this process, LISTEN_FDS=1) the socket on descriptor 3 is served and\n"
	"PORT may be left out.\n"
	"\n"
	"  -t, --login-timeout=SECONDS  close a connection whose login frame has\n"
	"                               not arrived within SECONDS (digits only;\n"
	"                               default 120, 0 for never)\n"
	"  -j, --json                   write the log as JSON Lines, one object\n"
	"                               per entry, with time and peer address\n"
	"      --max-sessions=N         serve at most N sessions at once\n"
	"      --max-per-address=N      at most N sessions from one IPv4 address\n"
	"                               or one IPv6 /64\n"
	"      --max-startups=N         at most N connections not yet logged in\n"
	"      --max-startups=START:RATE:FULL  past START connections not yet\n"
	"                               logged in, refuse a new one with\n"
	"                               probability RATE per cent, rising\n"
	"                               linearly to 100 at FULL\n"
	"      --exempt-from=ADDRESS[/PREFIX]  --max-per-address does not limit\n"
	"                               peers in this network (a team behind\n"
	"                               one NAT address); may be repeated\n"
	"      --idle-timeout=SECONDS   close a logged-in session that sends no\n"
	"                               frame for SECONDS\n"
	"      --keepalive=SECONDS      TCP keepalive: probe a connection idle\n"
	"                               for SECONDS (1 to 32767) and close it\n"
	"                               when its peer has vanished, within\n"
	"                               about twice SECONDS\n"
	"      --proxy-protocol         every connection starts with a PROXY\n"
	"                               header (version 1 or 2) from a load\n"
	"                               balancer; its client is the peer that\n"
	"                               the log and --max-per-address see\n"
	"      --proxy-from=ADDRESS[/PREFIX]  serve only peers in this network\n"
	"                               (the balancers); may be repeated\n"
	"      --listen=ADDRESS         listen on this one IPv4 or IPv6 address\n"
	"                               (\"::1\" or \"[::1]\") instead of every\n"
	"                               address\n"
	"      --log=PATH               write the log to the file PATH (created\n"
	"                               0640, appended to) instead of standard\n"
	"                               output; SIGUSR1 opens it again\n"
	"      --metrics=[ADDRESS:]PORT serve metrics over HTTP at PORT (of\n"
	"                               ADDRESS alone when given; IPv6 in\n"
	"                               brackets): GET /metrics in Prometheus'\n"
	"                               text format\n"
	"      --help                   show this help and exit\n"
	"      --version                show the version and exit\n"
	"\n"
	"A connection over a limit is closed at once and logged (at most 10\n"
	"entries a second, then a count). Limits are digits; 0 is no limit.\n"
	"\n"
	"Signals:\n"
	"  TERM, INT  stop: every session is ended and waited for, then\n"
	"             \"Exiting Server.\" is the log's last line\n"
	"  QUIT       graceful stop: the port closes at once, the sessions go\n"
	"             on until each user leaves, then \"Exiting Server.\"\n"
	"  HUP        reload: the program file runs again in this process with\n"
	"             the same arguments, keeping the port and every session\n"
	"             (unless SIGHUP was ignored at start, as under nohup)\n"
	"  USR1       open the file of --log again (after a rotation)\n"
	"\n"
	"Exit status:\n"
	"  0  stopped by SIGTERM or SIGQUIT, or --help, --version\n"
	"  1  bad arguments (said on standard error), standard output closed,\n"
	"     a socket that could not be set up or accepted on (the reason on\n"
	"     standard error), a log file that could not be opened, a log whose\n"
	"     reader has gone, or stopped by SIGINT\n";

const char version[] = "server " CHATKIT_VERSION "\n";

/* Options that have no short form. */
enum {
	// Above every character value, so that a long option cannot be mistaken for a letter;
	// bad_option tells the two apart by this 256.
	OPT_HELP = 256,
	OPT_VERSION,
	OPT_MAX_SESSIONS,
	OPT_MAX_PER_ADDRESS,
	OPT_MAX_STARTUPS,
	OPT_IDLE_TIMEOUT,
	OPT_PROXY_PROTOCOL,
	OPT_PROXY_FROM,
	OPT_LISTEN,
	OPT_LOG,
	OPT_METRICS,
	OPT_EXEMPT_FROM,
	OPT_KEEPALIVE
};

// The last field is what getopt_long returns and the switch in server_options handles. The entries
// with 't' and 'j' share the case of their short forms. The entry of zeros ends the table for
// getopt_long and for long_name.
const struct option longs[] = {
	{ "login-timeout", required_argument, NULL, 't' },
	{ "json", no_argument, NULL, 'j' },
	{ "max-sessions", required_argument, NULL, OPT_MAX_SESSIONS },
	{ "max-per-address", required_argument, NULL, OPT_MAX_PER_ADDRESS },
	{ "max-startups", required_argument, NULL, OPT_MAX_STARTUPS },
	{ "idle-timeout", required_argument, NULL, OPT_IDLE_TIMEOUT },
	{ "proxy-protocol", no_argument, NULL, OPT_PROXY_PROTOCOL },
	{ "proxy-from", required_argument, NULL, OPT_PROXY_FROM },
	{ "listen", required_argument, NULL, OPT_LISTEN },
	{ "log", required_argument, NULL, OPT_LOG },
	{ "metrics", required_argument, NULL, OPT_METRICS },
	{ "exempt-from", required_argument, NULL, OPT_EXEMPT_FROM },
	{ "keepalive", required_argument, NULL, OPT_KEEPALIVE },
	{ "help", no_argument, NULL, OPT_HELP },
	{ "version", no_argument, NULL, OPT_VERSION },
	{ NULL, 0, NULL, 0 },
};

/* "[ADDRESS:]PORT": the port after the last ':' (all of text without
 * one); an IPv6 address in brackets, since its own colons would be taken
 * for the port's. */
int read_endpoint(const char *text, struct sockaddr_storage *addr, int *port)
{
	int len = my_strlen(text);
	int colon = len;
	long long p;

	while (colon > 0 && text[colon - 1] != ':')
		colon--;
	p = read_decimal(text + colon, 65535);
	*addr = sockaddr_storage();
	// Covers both text that is no number up to 65535 and port 0, which cannot be asked for.
	if (p <= 0)
		return -1;
	*port = (int)p;
	// With a port alone the address stays zeroed, its family unset.
	if (colon == 0)
		return 0;
	// "::1:9100" is refused here, as it could also be read as an address without a port;
	// "[::1]:9100" goes on with "[::1]" as the address.
	if (text[0] != '[') {
		for (int i = 0; i < colon - 1; i++)
			if (text[i] == ':')
				return -1;
	}
	return read_address(text, colon - 1, addr);
}

/* The long name of the option whose value is val, "--" and all. */
const char *long_name(int val)
{
	// Static because the caller gets a pointer to it; the next call overwrites the name. A val
	// that is not in the table gives an empty string.
	static char name[32];
	int n = 0;

	for (const struct option *o = longs; o->name; o++) {
		if (o->val != val)
			continue;
		name[n++] = '-';
		name[n++] = '-';
		for (const char *c = o->name; *c && n < (int)sizeof(name) - 1; c++)
			name[n++] = *c;
		break;
	}
	name[n] = '\0';
	return name;
}

/* The value of a numeric option: digits only, at most INT_MAX. */
int option_value(const char *text, int val)
{
	// Zero passes, as it turns a limit or timeout off; a negative result means the text was
	// refused.
	long long v = read_decimal(text, INT_MAX);

	if (v < 0)
		bad_command_line("invalid value '", text, "' for ",
				 long_name(val));
	return (int)v;
}

/*
 * What getopt_long stopped at, named as the user wrote it. A long option
 * is the element just read ("--json=1"), up to its '='; a short one is
 * its letter, wherever it stood in a bundle ("-jx" names "-x"). optopt
 * is 0 for a long option that does not exist, the option's value for one
 * that was misused, and the letter for a short option.
 */
[[noreturn]] void bad_option(char **argv, int missing)
{
	// For a long option optind has already moved on, so the element before it is the one at fault.
	const char *at = argv[optind - 1];
	char name[64];
	int n = 0;

	// Both tests are needed. Inside a bundle optind has not moved yet, so for "--json -xj" the
	// element looked at is "--json" while optopt is 'x'; the test of optopt sends that to the
	// branch for letters, which names "-x".
	if (at[0] == '-' && at[1] == '-' &&
	    (optopt == 0 || optopt >= 256 || optopt == 't' || optopt == 'j')) {
		while (at[n] && at[n] != '=' && n < (int)sizeof(name) - 1) {
			name[n] = at[n];
			n++;
		}
	} else {
		name[n++] = '-';
		name[n++] = (char)optopt;
	}
	name[n] = '\0';
	if (missing)
		bad_command_line("option '", name, "' needs a value", NULL);
	// What remains after a missing value is either an option that does not exist or a known one
	// given a value it does not take, such as "--json=1". Only the long options' values and the
	// letters 't' and 'j' count as known, so a new short option must be added here and in the test
	// above.
	if (optopt == 0 || optopt == '?' || (optopt < 256 && optopt != 't' &&
					     optopt != 'j'))
		bad_command_line("unknown option '", name, "'", NULL);
	bad_command_line("option '", name, "' takes no value", NULL);
}

}

/* A command line that cannot be served; its text is the same in either
 * form of the log. */
void bad_command_line(const char *a, const char *b, const char *c,
		      const char *d)
{
	// The parts are joined by tell_error; callers with fewer than four pass NULL for the rest. The
	// usage line follows the message.
	tell_error(a, b, c, d);
	put_bytes(bad_usage, (int)sizeof(bad_usage) - 1);
	exit(1);
}

/* "N" (START and FULL both N, every connection past them refused) or
 * "START:RATE:FULL" with 1 <= START <= FULL and RATE at most 100. */
static void startups_value(const char *text, struct server_limits *l)
{
	long long v[3];
	int n = 0;
	bool bad = false;
	const char *at = text;

	// Cuts the text at each ':' and reads the parts in turn: "10:30:100" leaves 10, 30 and 100 in
	// v and n at 3.
	for (;;) {
		char part[16];
		int len = 0;

		// At most 15 characters, which leaves a byte for the terminator. A longer part stops short
		// of its ':' or the end and is refused below, not cut.
		while (at[len] && at[len] != ':' && len < 15) {
			part[len] = at[len];
			len++;
		}
		part[len] = '\0';
		// The test of n comes before v is written, so a fourth part cannot run past the array.
		if (n == 3 || (at[len] && at[len] != ':')) {
			bad = true;
			break;
		}
		v[n++] = read_decimal(part, INT_MAX);
		if (v[n - 1] < 0) {
			bad = true;
			break;
		}
		if (!at[len])
			break;
		at += len + 1;
	}
	// A single 0 is accepted and means no limit, while the form with three parts needs a START of
	// at least 1.
	if (!bad && n == 1) {
		l->max_startups = l->startups_full = (int)v[0];
		l->startups_rate = 100;
		return;
	}
	// Two parts, as in "10:30", fail on n; "10:30:5" fails because START is above FULL.
	if (bad || n != 3 || v[0] < 1 || v[0] > v[2] || v[1] > 100)
		bad_command_line("invalid value '", text,
				 "' for --max-startups (N or START:RATE:FULL)",
				 NULL);
	l->max_startups = (int)v[0];
	l->startups_rate = (int)v[1];
	l->startups_full = (int)v[2];
}

/* One more network of the repeatable option name, at most
 * PROXY_FROM_MAX. */
static void add_network(const char *text, struct proxy_net *nets, int *count,
			const char *name)
{
	// Checked before the slot is touched, since nets has no room past that count. The 64 in the
	// text is written out and must follow PROXY_FROM_MAX.
	if (*count == PROXY_FROM_MAX)
		bad_command_line("more than 64 networks of ", name, NULL, NULL);
	// Parsed straight into the first unused slot, which counts only once the parse has succeeded.
	if (proxy_net_parse(text, &nets[*count]) < 0)
		bad_command_line("invalid network '", text, "' for ", name);
	(*count)++;
}

// Options take effect in the order given: a repeated one replaces its earlier value, except the
// networks, which add up. The strings kept are pointers into argv, so argv must outlive o.
void server_options(int argc, char **argv, struct server_options *o)
{
	int opt;

	*o = {};
	o->login_timeout = LOGIN_TIMEOUT;
	// Stays -1 when no port is given, which the caller can tell from a real port, as those start
	// at 1.
	o->port = -1;
	// Silences getopt_long's own messages; bad_option words them instead.
	opterr = 0;
	/* "+": options end at the port, so that what follows it stays
	 * ignored as it always was. ":": a value left out is told apart. */
	while ((opt = getopt_long(argc, argv, "+:t:j", longs, NULL)) != -1) {
		switch (opt) {
		case 't':
			o->login_timeout = option_value(optarg, 't');
			break;
		case 'j':
			o->json = 1;
			break;
		case OPT_MAX_SESSIONS:
			o->limits.max_sessions = option_value(optarg, opt);
			break;
		case OPT_MAX_PER_ADDRESS:
			o->limits.max_per_address = option_value(optarg, opt);
			break;
		case OPT_MAX_STARTUPS:
			startups_value(optarg, &o->limits);
			break;
		case OPT_IDLE_TIMEOUT:
			o->limits.idle_timeout = option_value(optarg, opt);
			break;
		case OPT_PROXY_PROTOCOL:
			o->proxy = 1;
			break;
		case OPT_PROXY_FROM:
			add_network(optarg, o->proxy_from, &o->proxy_from_count,
				    "--proxy-from");
			break;
		case OPT_EXEMPT_FROM:
			add_network(optarg, o->exempt_from, &o->exempt_count,
				    "--exempt-from");
			break;
		case OPT_KEEPALIVE:
			o->keepalive = option_value(optarg, opt);
			// option_value lets through anything up to INT_MAX, so the tighter bound is checked
			// here; 0 is allowed.
			if (o->keepalive > KEEPALIVE_MAX)
				bad_command_line("invalid value '", optarg,
						 "' for --keepalive (0 to 32767)",
						 NULL);
			break;
		case OPT_LISTEN:
			if (read_address(optarg, my_strlen(optarg),
					 &o->listen_on) < 0)
				bad_command_line("invalid address '", optarg,
						 "' for --listen (one IPv4 or "
						 "IPv6 address)", NULL);
			break;
		case OPT_LOG:
			// "--log=" does carry a value for getopt_long, only an empty one, so it is not caught
			// as missing.
			if (!optarg[0])
				bad_command_line("--log needs a file's path",
						 NULL, NULL, NULL);
			o->log_path = optarg;
			break;
		case OPT_METRICS:
			if (read_endpoint(optarg, &o->metrics_on,
					  &o->metrics_port) < 0)
				bad_command_line("invalid value '", optarg,
						 "' for --metrics ([ADDRESS:]PORT)",
						 NULL);
			break;
		// Acts as soon as it is reached: a bad option before it still ends with status 1, and
		// whatever follows it is not looked at.
		case OPT_HELP:
			put_bytes(help, (int)sizeof(help) - 1);
			exit(0);
		case OPT_VERSION:
			put_bytes(version, (int)sizeof(version) - 1);
			exit(0);
		// Returned for a missing value because of the ':' in the option string; without that it
		// would arrive as '?' like the other errors.
		case ':':
			bad_option(argv, 1);
		// '?' lands here, for an unknown option or an unwanted value.
		default:
			bad_option(argv, 0);
		}
	}
	/* The port is all digits: "61O23" is no port 61, nor "x8080" port
	 * 8080, as a lenient reading once had it. */
	if (optind < argc) {
		long long port = read_decimal(argv[optind], 65535);

		// Port 0 is refused along with text that is no number; for a socket it would mean a port
		// of the system's choosing.
		if (port <= 0)
			bad_command_line("invalid port '", argv[optind],
					 "' (1 to 65535, digits only)", NULL);
		o->port = (int)port;
	}
}
