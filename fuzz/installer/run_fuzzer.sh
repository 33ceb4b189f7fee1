#!/bin/sh
# Runs the installer fuzz target on one core for a while.
#   fuzz/installer/run_fuzzer.sh BUILD_DIR [SECONDS]
# Makes seeds on first use (archives, some of them hostile, and file lists) in
# BUILD_DIR/fuzz-installer/seeds, with the kept inputs of fuzz/installer/inputs; new
# inputs go to corpus, crashes beside them. A crash worth keeping goes into inputs,
# which the installer tests replay.
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-1800}
work="$build/fuzz-installer"
mkdir -p "$work/corpus"
if [ ! -d "$work/seeds" ]; then
  mkdir -p "$work/seeds"
  /usr/bin/python3 - "$work/seeds" <<'PY'
import io, stat, sys, zipfile
seeds = sys.argv[1]
def archive(name, entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, content, mode in entries:
            info = zipfile.ZipInfo(entry)
            info.create_system = 3
            info.external_attr = mode << 16
            z.writestr(info, content)
    open(f"{seeds}/{name}", "wb").write(b"\x00" + data.getvalue())
archive("plain", [("reelcraft", b"#!", stat.S_IFREG | 0o755), ("Help/index.htm", b"<p>", stat.S_IFREG | 0o644)])
archive("climbing", [("a", b"1", stat.S_IFREG | 0o644), ("../evil", b"x", stat.S_IFREG | 0o644)])
archive("absolute", [("/tmp/evil", b"x", stat.S_IFREG | 0o644)])
archive("link", [("l", b"..", stat.S_IFLNK | 0o777), ("l/evil", b"x", stat.S_IFREG | 0o644)])
archive("through-link", [("link/victim", b"x", stat.S_IFREG | 0o644), ("sub/b", b"y", stat.S_IFREG | 0o644)])
open(f"{seeds}/list", "wb").write(b"\x01a\r\nsub/b\r\n../victim\r\nlink/victim\r\n/tmp/x\r\nsub\r\n")
archive("newline", [("a", b"1", stat.S_IFREG | 0o644), ("b\nsub/b", b"x", stat.S_IFREG | 0o644)])
PY
  # Hostile lists found earlier and kept: NUL bytes, control characters.
  cp "$(dirname "$0")"/inputs/* "$work/seeds/"
fi
cd "$work"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
exec "$build/bin/installer_fuzzer" -max_total_time="$seconds" -fork=1 -ignore_crashes=1 \
  -max_len=8192 -timeout=20 -artifact_prefix="$work/" corpus seeds
