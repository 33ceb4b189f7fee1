#!/bin/sh
# Runs the ZIP reader fuzz target for SECONDS (default 300) from a few small archives:
# stored and deflated entries, folders, a name that climbs out, an empty archive.
#   fuzz/browser/run_fuzzer.sh [SECONDS]
# Build first (README.md). New inputs go to BUILD/fuzz-zip/corpus, findings beside it.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${REELCRAFT_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-300}
work="$build/fuzz-zip"
mkdir -p "$work/corpus" "$work/seeds"
/usr/bin/python3 - "$work/seeds" <<'PY'
import os, sys, zipfile
seeds = sys.argv[1]
def make(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(seeds, name), "w", method) as z:
        for path, data in entries:
            z.writestr(path, data)
gif = b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;"
make("deflated.zip", [("a/one.gif", gif), ("two.txt", b"z" * 700)])
make("stored.zip", [("pics/", b""), ("pics/deeper/b.gif", gif)], zipfile.ZIP_STORED)
make("climbing.zip", [("../evil.gif", gif), ("sub/./x.gif", gif)])
make("empty.zip", [])
PY
cd "$work"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
exec "$build/bin/zip_reader_fuzzer" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 \
  -timeout=20 -artifact_prefix="$work/" -print_final_stats=1 corpus seeds
