# Shared by the desktop tests: a headless sway (native Wayland, and XWayland
# when sway_extra asks for it) with a session bus, everything run as nobody
# when the test runs as root (sway refuses root), in a private folder that
# goes at exit.
# Before sourcing: bin (the build's program folder), and optionally
# sway_extra (more lines for sway's config). Gives: D, desk (the variables that
# point a client at sway), run, start, wait_for, skip, fail, pids, swaysock,
# check_corners, and the program's folder copied to $D/app.

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [[ -f ${D:-/nonexistent}/velkarn.err ]] && sed 's/^/  velkarn: /' "$D/velkarn.err"; exit 1; }

for tool in sway swaymsg dbus-daemon python3 setpriv "${extra_tools[@]}"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
qt_plugins=$(dirname "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit)")
[[ -n $qt_plugins && $qt_plugins != . ]] || skip "Qt's Wayland platform plugin (qt6-wayland) is not installed"

D=$(mktemp -d /tmp/velkarn-wayland.XXXXXX)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$p" 2>/dev/null || true
    done
    rm -rf "$D"
}
trap cleanup EXIT

# The program's folder as the build lays it out, copied where nobody can read it.
mkdir -p "$D/app" "$D/home" "$D/run" "$D/data" "$D/config"
cp -r "$bin/velkarn" "$bin/libpylonet-sim.so" "$bin/Skins" "$bin/Help" "$bin/Lang0409.ini" "$D/app/"
chmod 700 "$D/run"
cat >"$D/sway.conf" <<CONF
xwayland disable
output HEADLESS-1 resolution 1600x1000 position 0 0 bg #305070 solid_color
default_border none
${sway_extra:-}
CONF
user=()
if [[ $(id -u) -eq 0 ]]; then
    chown -R 65534:65534 "$D"
    chmod 755 "$D"
    user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
base_env=(env -i PATH=/usr/bin:/bin HOME="$D/home" XDG_RUNTIME_DIR="$D/run" XDG_DATA_HOME="$D/data"
    XDG_CONFIG_HOME="$D/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$D/run/bus")
run() { "${user[@]}" "${base_env[@]}" "$@"; }
# In the background, with $! the program's own process id (setpriv and env exec).
start() { "${user[@]}" "${base_env[@]}" "$@" & }

wait_for() { # seconds, then a command that succeeds once the condition holds
    local end=$((SECONDS + $1))
    shift
    while ((SECONDS <= end)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}

start WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$D/sway.conf" \
    >"$D/sway.log" 2>&1
pids+=($!)
wait_for 10 test -S "$D/run/wayland-1" || { cat "$D/sway.log"; fail "sway did not start"; }
wait_for 5 compgen -G "$D/run/sway-ipc.*.sock" || fail "sway's IPC socket did not appear"
swaysock=$(compgen -G "$D/run/sway-ipc.*.sock" | head -n1)
start dbus-daemon --session --nofork --address="unix:path=$D/run/bus" >/dev/null 2>&1
pids+=($!)
wait_for 5 test -S "$D/run/bus" || fail "the session bus did not start"
desk=(WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$swaysock")
app_env=(QT_QPA_PLATFORM=wayland VELKARN_SERVICE_LIBRARY="$D/app/libpylonet-sim.so" PYLONET_SIM_STATE="$D/sim.state"
    PYLONET_SIM_PLUGGED=1)

# x y width height of the visible top-level window of process $1 whose title
# starts with $2 (any title when empty), from sway's tree.
window_rect() {
    run "${desk[@]}" swaymsg -t get_tree -r | python3 -c '
import json, sys
pid, title = int(sys.argv[1]), sys.argv[2]
def walk(n):
    if n.get("pid") == pid and n.get("visible") and (n.get("name") or "").startswith(title):
        r = n["rect"]; print(r["x"], r["y"], r["width"], r["height"]); sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin)); sys.exit(1)' "$1" "${2:-}"
}
# Fails unless the four corners of the window at x y width height show the
# desktop's colour (see through) and its centre does not, on a screenshot.
check_corners() {
    sleep 0.3 # one frame for the compositor to show the first paint
    run "${desk[@]}" grim -t ppm "$D/shot.ppm" || fail "grim could not take a screenshot"
    python3 - "$D/shot.ppm" "$@" <<'PY' || fail "the window's corners hide the desktop"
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
}
# Every window in sway's tree, for a failure's report.
dump_tree() {
    run "${desk[@]}" swaymsg -t get_tree -r | python3 -c "import json,sys
def w(n):
    print(n.get(\"type\"), n.get(\"pid\"), n.get(\"visible\"), n.get(\"focused\"), n.get(\"name\"), n.get(\"rect\"))
    [w(c) for c in n.get(\"nodes\",[])+n.get(\"floating_nodes\",[])]
w(json.load(sys.stdin))"
}
