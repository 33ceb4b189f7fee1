#!/bin/sh
# Starts the studio on a GIF on a virtual X display of its own and waits, up to a
# deadline, for its window title to name the file; everything started is stopped.
#   studio_opens.sh PROGRAM GIF
program=$1
gif=$2
title="Tavrin Reelcraft: $(basename "$gif")"
work=$(mktemp -d)
xvfb=""
studio=""
cleanup() {
  [ -n "$studio" ] && kill "$studio" 2>/dev/null && wait "$studio" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and writes its number: no race with others.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
deadline=$(($(date +%s) + 90))
until [ -s "$work/display" ]; do
  [ "$(date +%s)" -lt "$deadline" ] && kill -0 "$xvfb" 2>/dev/null || { echo "no X server" >&2; exit 1; }
  sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset QT_QPA_PLATFORM

"$program" "$gif" &
studio=$!
while [ "$(date +%s)" -lt "$deadline" ]; do
  if xdotool search --name "^$title" >/dev/null 2>&1; then
    exit 0
  fi
  kill -0 "$studio" 2>/dev/null || break
  sleep 0.2
done
echo "no window titled \"$title\"" >&2
exit 1
