#!/usr/bin/env bash
# Runs each picture fuzz target for SECONDS (default 300) from the committed pictures.
# Build first: cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
#   -DREELCRAFT_FUZZ=ON -DREELCRAFT_TESTS=OFF && cmake --build build-fuzz
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${REELCRAFT_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-300}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for target in cel:"cel pic" psd:"psd pdd" tga:"tga" sgi:"sgi rgb bw"; do
  name="${target%%:*}"
  mkdir -p "$work/$name"
  for ext in ${target#*:}; do cp "$root"/tests/data/pictures/read/*."$ext" "$work/$name"/ 2>/dev/null || true; done
  "$build/bin/${name}_reader_fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -print_final_stats=1 "$work/$name"
done
