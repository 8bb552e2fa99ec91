#!/usr/bin/env bash
# The program on a Wayland desktop through XWayland (sway, headless, the X11
# platform): XWayland does not cut a window to its shape as a plain X server
# does, so the window's rounded corners must be see-through in its own
# pixels and show the desktop behind them.
# Usage: xwayland_outline_test.sh BIN_FOLDER. Exit 77 (skipped) when a tool
# is missing. sway refuses to run as root: as root everything runs as nobody.
set -euo pipefail

bin=${1:?usage: xwayland_outline_test.sh BIN_FOLDER}
extra_tools=(grim Xwayland)
sway_extra="xwayland force"
source "$(dirname "$0")/sway_session.sh"

# sway hands its XWayland display to what it starts.
run "${desk[@]}" swaymsg exec "echo \$DISPLAY >$D/display" >/dev/null || fail "swaymsg exec failed"
wait_for 10 grep -q '^:' "$D/display" || { cat "$D/sway.log"; skip "sway did not start XWayland"; }
display=$(<"$D/display")
echo "XWayland display $display"

start "${desk[@]}" DISPLAY="$display" QT_QPA_PLATFORM=xcb VELKARN_SERVICE_LIBRARY="$D/app/libpylonet-sim.so" \
    PYLONET_SIM_STATE="$D/sim.state" PYLONET_SIM_PLUGGED=1 "$D/app/velkarn" >/dev/null 2>"$D/velkarn.err"
app=$!
pids+=($app)
wait_for 15 window_rect "$app" || { dump_tree; fail "no visible window through XWayland"; }
read -r wx wy ww wh < <(window_rect "$app")
echo "window at $wx,$wy size ${ww}x$wh"

check_corners "$wx" "$wy" "$ww" "$wh"
echo "PASS"
