#!/usr/bin/env bash
# Runs each AVI fuzz target for SECONDS (default 300) from small videos FFmpeg makes.
# Build first: cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
#   -DREELCRAFT_FUZZ=ON -DREELCRAFT_TESTS=OFF && cmake --build build-fuzz
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${REELCRAFT_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-300}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for codec in mjpeg:yuvj420p rawvideo:pal8 msvideo1:rgb555le; do
  ffmpeg -v error -f lavfi -i testsrc=size=16x12:rate=10 -frames:v 2 -c:v "${codec%%:*}" \
    -pix_fmt "${codec#*:}" "$work/${codec%%:*}.avi"
done
for name in avi_header avi_reader; do
  mkdir -p "$work/$name"
  cp "$work"/*.avi "$work/$name"/
  # Earlier findings are seeds too.
  cp "$root"/fuzz/video/regressions/"$name"/* "$work/$name"/ 2>/dev/null || true
  "$build/bin/${name}_fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -print_final_stats=1 "$work/$name"
done
