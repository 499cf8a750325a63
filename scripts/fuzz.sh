#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time (seconds per target: first argument, default 30). Any crash,
# model disagreement or sanitizer report fails the run. The seed corpora in
# fuzz/corpus/ are copied, never written to.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
passed=0
failed=0
for bin in build-fuzz/bin/fuzz_*; do
  name=$(basename "$bin")
  mkdir -p "$work/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
  log="$work/$name.log"
  if (cd "$work" && "$OLDPWD/$bin" -max_total_time="$secs" -print_final_stats=1 \
        -timeout=10 -rss_limit_mb=2048 "$work/$name" >"$log" 2>&1); then
    execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "$name: ok, ${execs:-?} executions in ${secs}s"
    passed=$((passed + 1))
  else
    echo "$name: FAILED"
    tail -n 40 "$log"
    status=1
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
