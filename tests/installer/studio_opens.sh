#!/bin/sh
# Starts the studio on a GIF on the current X display and waits, up to a deadline,
# for its window title to name the file; the studio is stopped either way.
#   studio_opens.sh PROGRAM GIF        (run it inside xvfb-run)
program=$1
gif=$2
title="Tavrin Reelcraft: $(basename "$gif")"
"$program" "$gif" &
pid=$!
deadline=$(($(date +%s) + 90))
status=1
while [ "$(date +%s)" -lt "$deadline" ]; do
  if xdotool search --name "^$title\$" >/dev/null 2>&1; then
    status=0
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ $status -eq 0 ] || echo "no window titled \"$title\"" >&2
exit $status
