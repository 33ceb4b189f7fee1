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
# No TGA, SGI, PCX or BMP picture is committed: ImageMagick writes a few of each kind
# as seeds.
seeds() {
  local dir="$1" source="$work/source.ppm"
  command -v convert >/dev/null || return 0
  mkdir -p "$dir/tga" "$dir/sgi" "$dir/pcx" "$dir/bmp_rle"
  convert -size 16x12 plasma:fractal -depth 8 "$source"
  convert "$source" "$dir/tga/true.tga"
  convert "$source" -compress RLE "$dir/tga/rle.tga"
  convert "$source" -colors 16 -type Palette "$dir/tga/palette.tga"
  convert "$source" -colors 16 -type Palette -compress RLE "$dir/tga/palette_rle.tga"
  convert "$source" -colorspace Gray -compress RLE "$dir/tga/gray_rle.tga"
  convert "$source" -alpha set "$dir/tga/alpha.tga"
  convert "$source" -compress None "$dir/sgi/verbatim.sgi"
  convert "$source" -compress RLE "$dir/sgi/rle.sgi"
  convert "$source" -colorspace Gray "$dir/sgi/gray.sgi"
  convert "$source" -depth 16 -compress None "$dir/sgi/deep.sgi"
  convert "$source" -colorspace Gray -depth 16 -compress RLE "$dir/sgi/gray_deep_rle.sgi"
  convert "$source" -alpha set "$dir/sgi/alpha.sgi"
  convert "$source" -colors 200 -type Palette PCX:"$dir/pcx/palette.pcx"
  convert "$source" -monochrome PCX:"$dir/pcx/mono.pcx"
  convert "$source" -type TrueColor PCX:"$dir/pcx/true.pcx"
  convert "$source" -colors 16 -type Palette PCX:"$dir/pcx/sixteen.pcx"
  convert "$source" -colors 200 -type Palette -compress RLE BMP3:"$dir/bmp_rle/rle8.bmp"
  convert "$source" -colors 12 -type Palette -compress RLE BMP3:"$dir/bmp_rle/rle4.bmp"
}
seeds "$work"
# One target, or every one: run_fuzzers.sh [SECONDS [NAME]]
for target in cel:"cel pic" psd:"psd pdd" tga:"tga" sgi:"sgi rgb bw" pcx:"pcx" bmp_rle:"bmp"; do
  name="${target%%:*}"
  [ -n "${2:-}" ] && [ "$2" != "$name" ] && continue
  mkdir -p "$work/$name"
  for ext in ${target#*:}; do cp "$root"/tests/data/pictures/read/*."$ext" "$work/$name"/ 2>/dev/null || true; done
  "$build/bin/${name}_reader_fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -print_final_stats=1 "$work/$name"
done
