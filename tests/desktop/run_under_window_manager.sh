#!/usr/bin/env bash
# Runs a command on a virtual display of its own with a window manager managing its windows, as a
# desktop would (openbox unless another is named; "none" runs the command on a display without one);
# the display and the window manager are stopped afterwards. The command finds the window manager's
# name in KORVANE_WINDOW_MANAGER.
# usage: run_under_window_manager.sh [--window-manager openbox|fluxbox|none] command [argument...]
set -euo pipefail
window_manager=openbox
if [ "${1:-}" = "--window-manager" ]; then
    window_manager=$2
    shift 2
fi
case "$window_manager" in
    openbox | fluxbox | none) ;;
    *)
        echo "unknown window manager: $window_manager" >&2
        exit 2
        ;;
esac
tools=(Xvfb xdotool xprop)
[ "$window_manager" != none ] && tools+=("$window_manager")
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (see scripts/packages.txt)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display number well away from the low ones people and other tools pick by hand: a program started
# for another display of that number would otherwise show its windows on this one.
number=$((400 + RANDOM % 3000))
for _ in $(seq 50); do
    number=$((number + 1))
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -S "/tmp/.X11-unix/X$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -S "/tmp/.X11-unix/X$number" ] && kill -0 "$xvfb_pid" 2>/dev/null && break
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
if [ -z "$xvfb_pid" ]; then
    echo "Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"

export KORVANE_WINDOW_MANAGER=$window_manager
if [ "$window_manager" != none ]; then
    # A private configuration directory, so a user's window manager settings change nothing.
    HOME="$work" XDG_CONFIG_HOME="$work/config" "$window_manager" >"$work/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        echo "$window_manager did not start" >&2
        cat "$work/wm.log" >&2
        exit 1
    fi
fi

"$@"
