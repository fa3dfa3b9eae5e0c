#!/usr/bin/env bash
# Runs one test command of the sanitizer build. LeakSanitizer's exit-time check stops every thread
# from a tracer of its own, and that tracer now and then dies of a fault inside the sanitizer
# ("LeakSanitizer has encountered a fatal error") after every test has passed. Such a run, and only
# such a run, is tried once more; a leak report, a failed test or any other error stands.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  "$@" >"$out" 2>&1
  status=$?
  cat "$out"
  [ "$status" -eq 0 ] && exit 0
  grep -q "LeakSanitizer has encountered a fatal error" "$out" || exit "$status"
  grep -q "detected memory leaks" "$out" && exit "$status"
  grep -q "^\[  FAILED  \]" "$out" && exit "$status"
  grep -q "^\[  PASSED  \]" "$out" || exit "$status"
  [ "$attempt" -eq 1 ] && echo "== the sanitizer's own tracer failed after the tests passed; once more"
done
exit "$status"
