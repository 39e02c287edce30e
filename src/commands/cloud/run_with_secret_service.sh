#!/bin/sh
# Runs a test program against a private Secret Service: a D-Bus session of its own with a
# gnome-keyring-daemon in a scratch home, so no user keyring is ever touched.
# Exits 77 (skipped) when the tools are not installed.
set -u
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian packages dbus-daemon and gnome-keyring)"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# --unlock reads the new login keyring's password from standard input and creates it unlocked.
dbus-run-session -- sh -c '
  printf kova-test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1
  KOVA_SECRET_SERVICE_TEST=1 "$@"
' sh "$@"
