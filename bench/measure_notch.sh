#!/usr/bin/env bash
# CPU of the real stowly while the pointer stays still, with the notch pill on and with it off, measured inside a
# private desktop (scripts/bench runs it there):
#
#   scripts/with-desktop bash bench/measure_notch.sh path/to/stowly
#
# Prints the CPU ticks (utime + stime of /proc/PID/stat, 1/100 s) over 60 s after 10 s of rest, first with the
# notch on (the default), then after the pill was moved onto (XTest), the panel opened from it and the pointer moved
# away again, and last with the setting "replaceNotch" off in the settings store.
set -euo pipefail

bin=$(realpath "$1")
work=$(mktemp -d)
app=""
stop() {
    [ -n "$app" ] || return 0
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
}
trap 'stop; rm -rf "$work"' EXIT

ticks() { sed -E 's/^.*\) //' "/proc/$app/stat" | awk '{ print $12 + $13 }'; }
report() { printf '%-58s %s\n' "$1" "$2"; }
start() {
    QT_QPA_PLATFORM=xcb "$bin" >"$work/stowly.log" 2>&1 &
    app=$!
    for _ in $(seq 100); do
        xwininfo -root -tree 2>/dev/null | grep -aq '("stowly" "Stowly")' && break
        sleep 0.1
    done
}
still_cpu() {
    local start
    sleep 10
    start=$(ticks)
    sleep 60
    report "$1" "$(($(ticks) - start)) ticks over 60 s ($(getconf CLK_TCK) per second)"
}
read -r sw _ < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')

xdotool mousemove 100 600
start
still_cpu "notch on, pointer still:"
# Onto the pill as a mouse moves (a warp is no device motion), which opens the panel; then away, which folds it.
xdotool mousemove $((sw / 2)) 60
xdotool mousemove_relative -- 0 -50
sleep 1
xdotool mousemove_relative -- -500 500
sleep 1
still_cpu "notch on, after a hover, pointer still:"
stop

sqlite3 "$XDG_CONFIG_HOME/Stowly/Stowly.sqlite3" \
    "INSERT OR REPLACE INTO defaults (key, kind, value) VALUES ('replaceNotch', 'bool', 0)"
start
still_cpu "notch off, pointer still:"
