#!/bin/sh
# Configures SOURCE with clang and the fuzz targets on into BUILD, builds them all, and
# runs each target once over the inputs kept in SOURCE/fuzz/*/regressions/TARGET/ (the
# findings of earlier runs), with the sanitizers stopping at the first fault.
#   build_fuzz_targets.sh SOURCE BUILD
set -eu
source=$1
build=$2
command -v clang++ >/dev/null || { echo "clang++ is not installed"; exit 77; }
rm -rf "$build"
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE= -DREELCRAFT_FUZZ=ON -DREELCRAFT_TESTS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
nice cmake --build "$build" --target fuzz_targets
for inputs in "$source"/fuzz/*/regressions/*/; do
  [ -d "$inputs" ] || continue
  target=$(basename "$inputs")
  echo "== $target"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=0 \
    "$build/bin/${target}_fuzzer" -rss_limit_mb=4096 "$inputs"*
done
rm -rf "$build" "$build.configure.log"
