#!/usr/bin/env bash
# The program on a native Wayland desktop (sway, headless), started with
# "/Start" as the autostart entry does, on a session bus without any tray:
#   - it says on stderr that it waits for a tray, then shows its window;
#   - the window's rounded corners show the desktop behind them;
#   - a tray (waybar) that starts afterwards gets the icon.
# Usage: wayland_session_test.sh BIN_FOLDER. Exit 77 (skipped) when a tool
# is missing. sway refuses to run as root: as root everything runs as nobody.
set -euo pipefail

bin=${1:?usage: wayland_session_test.sh BIN_FOLDER}
extra_tools=(grim waybar dbus-send)
source "$(dirname "$0")/sway_session.sh"
cat >"$D/waybar.json" <<CONF
{ "layer": "top", "position": "top", "height": 28, "modules-right": ["tray"], "tray": { "spacing": 4 } }
CONF

start "${desk[@]}" "${app_env[@]}" "$D/app/velkarn" /Start >/dev/null 2>"$D/velkarn.err"
app=$!
pids+=($app)

# No tray: it says so, and after its short wait the window is on the screen.
wait_for 10 grep -q "no system tray yet" "$D/velkarn.err" || fail "no word on stderr of the missing tray"
wait_for 10 window_rect "$app" || { dump_tree; fail "no visible window after /Start without a tray"; }
kill -0 "$app" || fail "the program ended"
read -r wx wy ww wh < <(window_rect "$app")
echo "window at $wx,$wy size ${ww}x$wh"

# The corners: the desktop's colour, not the skin picture's dark corner.
check_corners "$wx" "$wy" "$ww" "$wh"

# A tray that comes later gets the icon.
mkdir -p "$D/config/waybar"
start "${desk[@]}" waybar -c "$D/waybar.json" >"$D/waybar.log" 2>&1
pids+=($!)
registered() { # an item of the tray's watcher belongs to the program
    local names name
    names=$(run dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems | grep -o 'string "[^"/]*' | cut -d'"' -f2)
    for name in $names; do
        run dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" | grep -qw "uint32 $app" && return 0
    done
    return 1
}
wait_for 15 registered || {
    cat "$D/waybar.log"
    run dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames
    run dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.GetAll string:org.kde.StatusNotifierWatcher
    fail "the icon did not reach the tray that started later"; }
echo "PASS"
