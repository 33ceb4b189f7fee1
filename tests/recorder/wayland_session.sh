#!/bin/sh
# Runs a command inside a headless Wayland desktop of its own: a D-Bus session bus,
# PipeWire with WirePlumber, sway on wlroots' headless backend (one 640 x 480 output
# painted one colour), xdg-desktop-portal and its wlroots back end set to share that
# output without asking. Everything ends with the command.
#   wayland_session.sh COMMAND [ARGS...]
# sway will not run as root, so as root the whole desktop runs as nobody.
set -eu
if [ "$(id -u)" = 0 ]; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env \
    env PATH="$PATH" REELCRAFT_WAYLAND_BACKGROUND="${REELCRAFT_WAYLAND_BACKGROUND:-3060c0}" \
    REELCRAFT_WLR_RENDERER="${REELCRAFT_WLR_RENDERER:-pixman}" sh "$0" "$@"
fi
for program in dbus-daemon pipewire wireplumber sway /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-wlr; do
  command -v "$program" >/dev/null || { echo "missing: $program"; exit 77; }
done

home=$(mktemp -d)
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr"
log="$home/log"
mkdir "$log"
pids=""
finish() {
  status=$?
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  if [ "$status" != 0 ] && [ "$status" != 77 ]; then tail -n 20 "$log"/*; fi
  rm -rf "$home" 2>/dev/null || true
  exit "$status"
}
trap finish EXIT INT TERM

background=${REELCRAFT_WAYLAND_BACKGROUND:-3060c0}
printf 'output HEADLESS-1 resolution 640x480 bg #%s solid_color\n' "$background" >"$home/sway.conf"
printf '[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n' >"$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"

dbus-daemon --session --nofork --print-address=3 --address="unix:path=$XDG_RUNTIME_DIR/bus" 3>"$home/bus" 2>"$log/dbus" &
pids="$pids $!"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
waited=0
until [ -s "$home/bus" ]; do sleep 0.1; waited=$((waited + 1)); [ $waited -lt 100 ] || exit 1; done

pipewire >"$log/pipewire" 2>&1 &
pids="$pids $!"
wireplumber >"$log/wireplumber" 2>&1 &
pids="$pids $!"

export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=${REELCRAFT_WLR_RENDERER:-pixman} XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
sway -c "$home/sway.conf" >"$log/sway" 2>&1 &
pids="$pids $!"
waited=0
until ls "$XDG_RUNTIME_DIR"/wayland-* >/dev/null 2>&1; do sleep 0.1; waited=$((waited + 1)); [ $waited -lt 100 ] || exit 1; done
WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-* | grep -v lock | head -n 1)")
export WAYLAND_DISPLAY

/usr/libexec/xdg-desktop-portal-wlr -l DEBUG >"$log/portal-wlr" 2>&1 &
pids="$pids $!"
/usr/libexec/xdg-desktop-portal -v >"$log/portal" 2>&1 &
pids="$pids $!"

"$@"
