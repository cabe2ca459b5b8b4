#!/usr/bin/env bash
# Whether the real stowly sleeps once the Shelf tab has been shown, measured inside a private desktop (scripts/bench
# runs it there), beside measure_idle_wakeups.sh:
#
#   scripts/with-desktop bash bench/measure_idle_shelf.sh path/to/stowly [seconds]
#
# The home has a Downloads folder of a few files. Three idle spells of `seconds` (60 by default), each after the
# panel was closed: the Shelf tab shown on its shelf; then on its Downloads list, the pointer resting on a tile
# while another window takes the focus (the panel closes under the pointer); then every tab shown in turn and the
# panel closed from the status icon. For each: every system call of every thread under `strace -f`, and the main
# thread's.
set -euo pipefail
. "$(dirname "$0")/tray_icon.sh"

bin=$(realpath "$1")
seconds=${2:-60}
work=$(mktemp -d)
mkdir -p "$work/home/Pictures/Screenshots" "$work/home/Downloads"
for name in report.pdf notes.txt photo.png archive.zip; do echo "$name" >"$work/home/Downloads/$name"; done
other=""
cleanup() {
    [ -n "$other" ] && kill "$other" 2>/dev/null || true
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    rm -rf "$work"
}
app=""
trap cleanup EXIT

HOME="$work/home" QT_QPA_PLATFORM=xcb "$bin" >"$work/stowly.log" 2>&1 &
app=$!
find_tray_icon measure_idle_shelf "$work/stowly.log"
sleep 5

spell() {
    sleep 3
    timeout "$seconds" strace -f -p "$app" -o "$work/trace" 2>/dev/null || true
    printf '%-64s %5s calls, main thread %s\n' "$1, over $seconds s:" \
        "$(grep -vc 'restart_syscall(<' "$work/trace" || true)" \
        "$(awk -v t="$app" '$1 == t && $2 !~ /^restart_syscall\(</' "$work/trace" | wc -l)"
}
# A click on the icon toggles: after a close the panel did not see coming, a click may find it still counted open.
reopen() {
    panel=""
    for _ in 1 2 3; do
        click_icon
        for _ in $(seq 50); do
            panel=$(xdotool search --onlyvisible --name '^Stowly$' 2>/dev/null | head -1 || true)
            [ -n "$panel" ] && return
            sleep 0.1
        done
    done
    echo "measure_idle_shelf: the panel did not open" >&2
    exit 1
}
tab() { xdotool mousemove $((X + 12 + (WIDTH - 24) * (2 * $1 + 1) / 10)) $((Y + 22)) click 1; sleep 1; }

open_panel measure_idle_shelf
eval "$(xdotool getwindowgeometry --shell "$panel")"
tab 1
click_icon
xdotool mousemove 5 500
spell "Shelf tab (shelf) shown, closed from the icon"

open_panel measure_idle_shelf
eval "$(xdotool getwindowgeometry --shell "$panel")"
tab 1
# The picker's second segment, then the first tile of the grid below it.
xdotool mousemove $((X + 100)) $((Y + 56)) click 1
sleep 1
xdotool mousemove $((X + 55)) $((Y + 130))
sleep 2
xmessage -geometry +700+500 "another window" >/dev/null 2>&1 &
other=$!
spell "Downloads shown, closed by another window, pointer on a tile"
kill "$other" 2>/dev/null || true
other=""
sleep 1

reopen
eval "$(xdotool getwindowgeometry --shell "$panel")"
for index in 0 1 2 3 4; do tab "$index"; done
click_icon
xdotool mousemove 5 500
spell "every tab shown, closed from the icon"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
