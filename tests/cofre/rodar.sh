#!/bin/sh
# Runs a test program against a private Secret Service: its own D-Bus session
# and a gnome-keyring with a throwaway HOME, so the user's real keyring is never
# touched. The keyring runs in the foreground and is stopped when the test ends.
set -eu
tmp=$(mktemp -d)
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
set +e
dbus-run-session -- sh -c '
  printf senha | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  chaveiro=$!
  i=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then echo "Secret Service did not start" >&2; kill $chaveiro; exit 1; fi
    sleep 0.1
  done
  "$@"
  rc=$?
  kill $chaveiro 2>/dev/null
  wait $chaveiro 2>/dev/null
  exit $rc
' sh "$@"
rc=$?
rm -rf "$tmp"
exit $rc
