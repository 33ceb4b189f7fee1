#!/bin/sh
# Runs the SMTP reply reader fuzz target on one core for a while.
#   fuzz/mail/run_fuzzer.sh BUILD_DIR [SECONDS]
# Starts from the kept inputs in fuzz/mail/seeds (the mail tests read them too); new
# inputs go to BUILD_DIR/fuzz-mail/corpus, crashes beside it. Keep a crash by copying
# it into fuzz/mail/seeds once it is mended.
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-1800}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-mail"
mkdir -p "$work/corpus"
cd "$work"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
ASAN_OPTIONS=detect_leaks=1 \
exec "$build/bin/smtp_reply_fuzzer" -max_total_time="$seconds" -fork=1 -ignore_crashes=1 \
  -max_len=8192 -rss_limit_mb=2048 -timeout=20 -dict="$here/smtp.dict" -artifact_prefix="$work/" \
  corpus "$here/seeds"
