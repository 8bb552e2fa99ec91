#!/usr/bin/env bash
# Keys and focus on native Wayland (sway, headless), with real key codes from
# a virtual keyboard. sway binds Super to a command of its own; the test checks
#   - while the key assignment dialog is up, Super reaches the dialog ("Left
#     Win" is caught) and sway does not act on it;
#   - once the dialog has closed, sway has its shortcut back;
#   - with another program's window in front, starting the program again
#     brings the running copy's window forward with the focus.
# Usage: wayland_keys_focus_test.sh BIN_FOLDER WL_INPUT. Exit 77 (skipped)
# when a tool is missing. As root everything runs as nobody (sway refuses root).
set -euo pipefail

bin=${1:?usage: wayland_keys_focus_test.sh BIN_FOLDER WL_INPUT}
wl_input=${2:-}
[[ -n $wl_input && -x $wl_input ]] ||
    { echo "SKIP: no input tool (built with libwayland-dev, wayland-protocols and libxkbcommon-dev)"; exit 77; }
sway_extra="bindsym Super_L exec touch \$HOME/sway-took-super
focus_on_window_activation focus"
source "$(dirname "$0")/sway_session.sh"
cp "$wl_input" "$D/app/wl_input"
taken=$D/home/sway-took-super
readonly KEY_LEFTMETA=125

start "${desk[@]}" "${app_env[@]}" VELKARN_TRACE=1 "$D/app/velkarn" >/dev/null 2>"$D/velkarn.err"
app=$!
pids+=($app)

# The input tool answers "ok" once the compositor has taken each command.
coproc INPUT { run "${desk[@]}" "$D/app/wl_input" 2>"$D/wl_input.err"; }
pids+=($INPUT_PID)
say() {
    local reply
    echo "$*" >&"${INPUT[1]}"
    read -r -t 10 reply <&"${INPUT[0]}" && [[ $reply == ok ]] || fail "input tool: '$*' gave '${reply:-nothing}'"
}
read -r -t 10 ready <&"${INPUT[0]}" && [[ $ready == ready ]] ||
    { cat "$D/wl_input.err"; fail "the input tool did not start"; }

wait_for 10 window_rect "$app" "Keyboard Settings" || { dump_tree; fail "the main window did not show"; }
# Without a tray the program brings its window forward once more after a short
# wait for one; that must not take the focus from the dialog mid-test.
wait_for 10 grep -q "no tray: showing the window" "$D/velkarn.err" || fail "no word of the missing tray"
read -r wx wy _ _ < <(window_rect "$app" "Keyboard Settings")
# The key A on the drawn keyboard, as the skin places it.
read -r kx ky kw kh < <(sed -n 's/^KEY_01E=\([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' \
    "$D/app/Skins/Main.ini")
say click $((wx + kx + kw / 2)) $((wy + ky + kh / 2))
wait_for 10 window_rect "$app" "Key Assignment" || { dump_tree; fail "the key assignment dialog did not open"; }

say key $KEY_LEFTMETA
read -r dx dy _ _ < <(window_rect "$app" "Key Assignment")
read -r ox oy ow oh < <(sed -n 's/^CONTROL_OK=\([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' \
    "$D/app/Skins/Composite.ini")
say click $((dx + ox + ow / 2)) $((dy + oy + oh / 2))
wait_for 10 grep -q "key 1058 tooltip A -> Key (Left Win)" "$D/velkarn.err" ||
    { dump_tree; [[ -e $taken ]] && echo "sway took Super"; fail "Super did not reach the dialog"; }
[[ ! -e $taken ]] || fail "sway acted on Super while the dialog was up"

# The dialog gone, the desktop has its shortcut again.
run "${desk[@]}" swaymsg -q "[pid=$app title=\"^Keyboard Settings\"] focus" || true
say key $KEY_LEFTMETA
wait_for 5 test -e "$taken" || fail "sway did not get its shortcut back after the dialog closed"

# Another program's window in front: a copy of the program of another user
# session (its own runtime folder), on the same desktop.
mkdir -p "$D/other/run" "$D/other/home"
chmod 700 "$D/other/run"
[[ ${#user[@]} -eq 0 ]] || chown -R 65534:65534 "$D/other"
start "${app_env[@]}" WAYLAND_DISPLAY="$D/run/wayland-1" XDG_RUNTIME_DIR="$D/other/run" HOME="$D/other/home" \
    XDG_CONFIG_HOME="$D/other/home" XDG_DATA_HOME="$D/other/home" PYLONET_SIM_STATE="$D/other/sim.state" \
    "$D/app/velkarn" >/dev/null 2>"$D/other.err"
other=$!
pids+=($other)
focused_pid() {
    run "${desk[@]}" swaymsg -t get_tree -r | python3 -c '
import json, sys
def walk(n):
    if n.get("focused") and n.get("pid"): print(n["pid"]); sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin)); sys.exit(1)'
}
focus_is() { [[ $(focused_pid) == "$1" ]]; }
wait_for 10 focus_is "$other" || { dump_tree; fail "the other window did not take the focus"; }
window_rect "$app" "Keyboard Settings" >/dev/null || { dump_tree; fail "the running copy's window went"; }

run "${desk[@]}" "${app_env[@]}" "$D/app/velkarn" >/dev/null 2>"$D/second.err" ||
    { cat "$D/second.err"; fail "the second start failed"; }
wait_for 5 focus_is "$app" || { dump_tree; fail "a second start did not bring the window forward"; }
echo "PASS"
