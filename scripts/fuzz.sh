#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time on its corpus under tests/fuzz/corpus.
# New inputs that grow coverage land in a scratch directory, not in the kept corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}
status=0
for target in listing prefs script picture; do
  scratch=$(mktemp -d "$build/fuzz-$target.XXXXXX")
  echo "fuzz_$target: ${seconds}s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=0 "$scratch" "tests/fuzz/corpus/$target" \
      > "$build/fuzz-$target.log" 2>&1; then
    echo "fuzz_$target FAILED:"; tail -n 40 "$build/fuzz-$target.log"; status=1
  else
    grep -E '^Done|#[0-9]+.*DONE' "$build/fuzz-$target.log" | tail -n 1 || true
  fi
  rm -rf "$scratch"
done
exit $status
