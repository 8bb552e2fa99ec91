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

sleep 0.3 # one frame for the compositor to show the first paint
run "${desk[@]}" grim -t ppm "$D/shot.ppm" || fail "grim could not take a screenshot"
python3 - "$D/shot.ppm" "$wx" "$wy" "$ww" "$wh" <<'PY' || fail "the window's corners hide the desktop"
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w = int(parts[1])
pixels = parts[4]
x, y, ww, wh = map(int, sys.argv[2:6])
def at(px, py):
    i = (py * w + px) * 3
    return tuple(pixels[i:i + 3])
desk = (0x30, 0x50, 0x70)
corners = [(x, y), (x + ww - 1, y), (x, y + wh - 1), (x + ww - 1, y + wh - 1)]
seen = [at(cx, cy) for cx, cy in corners]
print("corners", seen)
centre = at(x + ww // 2, y + wh // 2)
sys.exit(0 if all(c == desk for c in seen) and centre != desk else 1)
PY
echo "PASS"
