#!/usr/bin/env bash
# Every page formats without a single troff warning, both through groff
# directly and the way a reader sees it with `man -l`; and every routine
# that a library header declares is in its page's synopsis.
# Usage: man_pages.sh MAN_DIR INCLUDE_DIR
set -u
man_dir=$1
include_dir=$2
export LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat
for tool in groff man; do
	if ! command -v $tool >/dev/null; then
		echo "skipped: $tool is not installed (scripts/setup.sh --full installs it)"
		exit 77
	fi
done
fail=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT

pages=("$man_dir"/*.[13])
if [ ! -e "${pages[0]}" ]; then
	echo "no pages in $man_dir"
	exit 1
fi
for page in "${pages[@]}"; do
	for check in groff man; do
		if [ $check = groff ]; then
			groff -t -man -ww -z "$page" 2>"$err"
		else
			man --warnings -l "$page" >/dev/null 2>"$err"
		fi
		rc=$?
		if [ -s "$err" ] || [ $rc -ne 0 ]; then
			echo "FAIL: $check on $(basename "$page") (status $rc):"
			cat "$err"
			fail=1
		fi
	done
done

# header:page pairs
for pair in my.h:chatkit-my.3 list.h:chatkit-list.3; do
	header=$include_dir/${pair%%:*}
	page=$man_dir/${pair##*:}
	names=$(sed -nE 's/^[a-z].*[ *]([a-z_0-9]+)\(.*\);$/\1/p' "$header")
	if [ -z "$names" ]; then
		echo "FAIL: no routine found in $header"
		fail=1
	fi
	synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page")
	for name in $names; do
		if ! grep -qE "[ *]$name\(" <<<"$synopsis"; then
			echo "FAIL: $(basename "$page") does not declare $name"
			fail=1
		elif ! grep -qE "^\.BI? $name\(" "$page"; then
			echo "FAIL: $(basename "$page") does not describe $name"
			fail=1
		fi
	done
done

if [ $fail -ne 0 ]; then
	exit 1
fi
echo "pages clean: ${#pages[@]}"
