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
	"Serve the chat on TCP port PORT (1 to 65535) of every IPv6 and IPv4\n"
	"address, one process per connection; the log goes to standard output.\n"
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
	"      --help                   show this help and exit\n"
	"      --version                show the version and exit\n"
	"\n"
	"A connection over a limit is closed at once and logged (at most 10\n"
	"entries a second, then a count). Limits are digits; 0 is no limit.\n"
	"\n"
	"SIGTERM, SIGINT or SIGHUP (unless ignored at start) stop the server:\n"
	"it ends every session, waits for them, and writes \"Exiting Server.\"\n"
	"as the log's last line.\n"
	"\n"
	"Exit status:\n"
	"  0  stopped by SIGTERM, or --help, --version\n"
	"  1  bad arguments, standard output closed, a socket that could not be\n"
	"     set up or accepted on, a log whose reader has gone, or stopped by\n"
	"     SIGINT or SIGHUP\n";

const char version[] = "server " CHATKIT_VERSION "\n";

/* Options that have no short form. */
enum {
	OPT_HELP = 256,
	OPT_VERSION,
	OPT_MAX_SESSIONS,
	OPT_MAX_PER_ADDRESS,
	OPT_MAX_STARTUPS,
	OPT_IDLE_TIMEOUT,
	OPT_PROXY_PROTOCOL,
	OPT_PROXY_FROM,
	OPT_EXEMPT_FROM,
	OPT_KEEPALIVE
};

}

/* A command line that cannot be served; its text is the same in either
 * form of the log. */
void bad_command_line(void)
{
	put_bytes(bad_usage, (int)sizeof(bad_usage) - 1);
	exit(1);
}

/* The value of a numeric option: digits only, at most INT_MAX. */
static int option_value(const char *text)
{
	long long v = read_decimal(text, INT_MAX);

	if (v < 0)
		bad_command_line();
	return (int)v;
}

/* "N" (START and FULL both N, every connection past them refused) or
 * "START:RATE:FULL" with 1 <= START <= FULL and RATE at most 100. */
static void startups_value(const char *text, struct server_limits *l)
{
	long long v[3];
	int n = 0;
	const char *at = text;

	for (;;) {
		char part[16];
		int len = 0;

		while (at[len] && at[len] != ':' && len < 15) {
			part[len] = at[len];
			len++;
		}
		part[len] = '\0';
		if (n == 3 || (at[len] && at[len] != ':'))
			bad_command_line();
		v[n++] = read_decimal(part, INT_MAX);
		if (v[n - 1] < 0)
			bad_command_line();
		if (!at[len])
			break;
		at += len + 1;
	}
	if (n == 1) {
		l->max_startups = l->startups_full = (int)v[0];
		l->startups_rate = 100;
		return;
	}
	if (n != 3 || v[0] < 1 || v[0] > v[2] || v[1] > 100)
		bad_command_line();
	l->max_startups = (int)v[0];
	l->startups_rate = (int)v[1];
	l->startups_full = (int)v[2];
}

/* One more network of a repeatable option, at most PROXY_FROM_MAX. */
static void add_network(const char *text, struct proxy_net *nets, int *count)
{
	if (*count == PROXY_FROM_MAX || proxy_net_parse(text, &nets[*count]) < 0)
		bad_command_line();
	(*count)++;
}

void server_options(int argc, char **argv, struct server_options *o)
{
	static const struct option longs[] = {
		{ "login-timeout", required_argument, NULL, 't' },
		{ "json", no_argument, NULL, 'j' },
		{ "max-sessions", required_argument, NULL, OPT_MAX_SESSIONS },
		{ "max-per-address", required_argument, NULL,
		  OPT_MAX_PER_ADDRESS },
		{ "max-startups", required_argument, NULL, OPT_MAX_STARTUPS },
		{ "idle-timeout", required_argument, NULL, OPT_IDLE_TIMEOUT },
		{ "proxy-protocol", no_argument, NULL, OPT_PROXY_PROTOCOL },
		{ "proxy-from", required_argument, NULL, OPT_PROXY_FROM },
		{ "exempt-from", required_argument, NULL, OPT_EXEMPT_FROM },
		{ "keepalive", required_argument, NULL, OPT_KEEPALIVE },
		{ "help", no_argument, NULL, OPT_HELP },
		{ "version", no_argument, NULL, OPT_VERSION },
		{ NULL, 0, NULL, 0 },
	};
	int opt;

	*o = {};
	o->login_timeout = LOGIN_TIMEOUT;
	o->port = -1;
	opterr = 0;
	/* "+": options end at the port, so that what follows it stays
	 * ignored as it always was. */
	while ((opt = getopt_long(argc, argv, "+t:j", longs, NULL)) != -1) {
		switch (opt) {
		case 't':
			o->login_timeout = option_value(optarg);
			break;
		case 'j':
			o->json = 1;
			break;
		case OPT_MAX_SESSIONS:
			o->limits.max_sessions = option_value(optarg);
			break;
		case OPT_MAX_PER_ADDRESS:
			o->limits.max_per_address = option_value(optarg);
			break;
		case OPT_MAX_STARTUPS:
			startups_value(optarg, &o->limits);
			break;
		case OPT_IDLE_TIMEOUT:
			o->limits.idle_timeout = option_value(optarg);
			break;
		case OPT_PROXY_PROTOCOL:
			o->proxy = 1;
			break;
		case OPT_PROXY_FROM:
			add_network(optarg, o->proxy_from, &o->proxy_from_count);
			break;
		case OPT_EXEMPT_FROM:
			add_network(optarg, o->exempt_from, &o->exempt_count);
			break;
		case OPT_KEEPALIVE:
			o->keepalive = option_value(optarg);
			if (o->keepalive > KEEPALIVE_MAX)
				bad_command_line();
			break;
		case OPT_HELP:
			put_bytes(help, (int)sizeof(help) - 1);
			exit(0);
		case OPT_VERSION:
			put_bytes(version, (int)sizeof(version) - 1);
			exit(0);
		default:
			bad_command_line();
		}
	}
	if (optind < argc && (o->port = chat_port(argv[optind])) < 0)
		bad_command_line();
}
