#!/bin/sh
# Runs a test program against a private, unlocked keyring: a new D-Bus session bus with its own
# gnome-keyring-daemon, under a temporary home, so a test never reaches the person's keyring and
# needs no display. With --no-service the program runs on a bus address where nothing answers.
set -eu

service=yes
if [ "${1:-}" = --no-service ]; then
  service=no
  shift
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/quellit-keyring.XXXXXXXX")
trap 'rm -rf "$home"' EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
# The tests refuse to run without this, so that they never run against a real session.
export QUELLIT_PRIVATE_KEYRING="$home"

if [ "$service" = no ]; then
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/no-bus"
  "$@"
  exit $?
fi

unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c '
  eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
  exec "$@"' sh "$@"
