#include "server.h"

namespace {

void put2(struct session_out *out, unsigned v)
{
	out->line[out->len++] = (char)('0' + v / 10 % 10);
	out->line[out->len++] = (char)('0' + v % 10);
}

}

/*
 * Worked out by hand rather than with gmtime_r, which may take a lock and
 * read the time zone files: the listener writes its last line from a
 * signal handler. Days are turned into a date by the proleptic Gregorian
 * calendar in eras of 400 years (146,097 days), counted from 0000-03-01
 * so that the leap day falls at the end of a year.
 */
void line_time(struct session_out *out, long long ms)
{
	unsigned long long t = (unsigned long long)ms;
	unsigned long long days = t / 86400000ULL;
	unsigned long long in_day = t % 86400000ULL;
	unsigned long long z = days + 719468ULL;
	unsigned long long era = z / 146097ULL;
	unsigned long long doe = z - era * 146097ULL;
	unsigned long long yoe =
		(doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	unsigned long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	unsigned long long mp = (5 * doy + 2) / 153;
	unsigned d = (unsigned)(doy - (153 * mp + 2) / 5 + 1);
	unsigned m = (unsigned)(mp < 10 ? mp + 3 : mp - 9);
	unsigned long long y = yoe + era * 400 + (m <= 2);

	put2(out, (unsigned)(y / 100));
	put2(out, (unsigned)(y % 100));
	out->line[out->len++] = '-';
	put2(out, m);
	out->line[out->len++] = '-';
	put2(out, d);
	out->line[out->len++] = 'T';
	put2(out, (unsigned)(in_day / 3600000));
	out->line[out->len++] = ':';
	put2(out, (unsigned)(in_day / 60000 % 60));
	out->line[out->len++] = ':';
	put2(out, (unsigned)(in_day / 1000 % 60));
	out->line[out->len++] = '.';
	out->line[out->len++] = (char)('0' + in_day % 1000 / 100);
	put2(out, (unsigned)(in_day % 100));
	out->line[out->len++] = 'Z';
}
