#!/bin/sh
# Runs the GIF reader fuzz target on one core for a while.
#   fuzz/gif/run_fuzzer.sh BUILD_DIR [SECONDS]
# Builds the seed corpus into BUILD_DIR/fuzz-gif/seeds on first use; new inputs go to
# BUILD_DIR/fuzz-gif/corpus, crashes to BUILD_DIR/fuzz-gif/crash-* (the run goes on after one).
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-1800}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-gif"
mkdir -p "$work/corpus"
[ -d "$work/seeds" ] || /usr/bin/python3 "$here/make_corpus.py" "$work/seeds"
cd "$work"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
ASAN_OPTIONS=detect_leaks=1 \
exec "$build/bin/gif_reader_fuzzer" -max_total_time="$seconds" -fork=1 -ignore_crashes=1 \
  -max_len=4096 -rss_limit_mb=2048 -timeout=20 -dict="$here/gif.dict" -artifact_prefix="$work/" \
  corpus seeds
