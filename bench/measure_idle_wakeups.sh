#!/usr/bin/env bash
# Whether the real stowly sleeps when nothing happens, measured inside a private desktop (scripts/bench runs it there):
#
#   scripts/with-desktop bash bench/measure_idle_wakeups.sh path/to/stowly [seconds]
#
# Three idle spells of `seconds` (60 by default), each after something else: just started; after the panel was opened
# on every tab and closed again; after another program copied text and this process copied a screenshot back. For
# each: the CPU ticks (utime + stime, 1/100 s) with nothing attached, then every system call of every thread under
# `strace -f` for as long again, counted by thread, with the main thread's waits and what ended them.
set -euo pipefail
. "$(dirname "$0")/tray_icon.sh"

bin=$(realpath "$1")
seconds=${2:-60}
work=$(mktemp -d)
mkdir -p "$work/home/Pictures/Screenshots"
cleanup() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    rm -rf "$work"
}
app=""
trap cleanup EXIT

# A screenshot to copy back, in the folder the desktop names.
convert -size 1920x1080 gradient:navy-orange "$work/home/Pictures/Screenshots/Screenshot 1.png"
HOME="$work/home" QT_QPA_PLATFORM=xcb "$bin" >"$work/stowly.log" 2>&1 &
app=$!
find_tray_icon measure_idle_wakeups "$work/stowly.log"
sleep 5

ticks() { sed -E 's/^.*\) //' "/proc/$app/stat" | awk '{ print $12 + $13 }'; }

spell() {
    local start
    start=$(ticks)
    sleep "$seconds"
    printf '%-60s %s\n' "$1, CPU over $seconds s idle:" "$(($(ticks) - start)) ticks"
    timeout "$seconds" strace -f -tt -p "$app" -o "$work/trace" 2>/dev/null || true
    local main=$app
    printf '%-60s %s\n' "$1, system calls over $seconds s under strace:" "$(grep -vc 'restart_syscall(<' "$work/trace" || true)"
    for task in /proc/"$app"/task/*; do
        local tid name calls
        tid=$(basename "$task")
        name=$(cat "$task/comm" 2>/dev/null || echo gone)
        calls=$(awk -v t="$tid" '$1 == t && $3 !~ /^restart_syscall\(</' "$work/trace" | wc -l)
        printf '    thread %-8s %-18s %5d calls\n' "$tid" "$name" "$calls"
    done
    # Threads that came and went during the spell.
    awk '/exited with/ { print "    thread " $1 " ended during the spell" }' "$work/trace"
    echo "    the main thread's wake-ups (a wait that ended):"
    awk -v t="$main" '$1 == t && /(resumed>|^[0-9]+ [0-9:.]+ (poll|ppoll|epoll_wait|futex)\()/ && !/<unfinished|<detached/' \
        "$work/trace" | grep -E '\) += ' | head -20 | sed 's/^/      /' || true
}

spell "just started"

# Every tab once, then closed.
open_panel measure_idle_wakeups
eval "$(xdotool getwindowgeometry --shell "$panel")"
for index in 0 1 2 3 4; do
    xdotool mousemove $((X + 12 + (WIDTH - 24) * (2 * index + 1) / 10)) $((Y + 22)) click 1
    sleep 1
done
click_icon
xdotool mousemove 5 500
sleep 3
spell "panel used and closed"

# Another program copies; the screenshot is copied back from the Shots tab (the last tab shown), then closed.
echo "copied by another program" | xclip -selection clipboard -i >/dev/null 2>&1
sleep 1
open_panel measure_idle_wakeups
eval "$(xdotool getwindowgeometry --shell "$panel")"
xdotool mousemove $((X + 12 + (WIDTH - 24) * 9 / 10)) $((Y + 22)) click 1
sleep 1
# The first tile: 8 points in from the grid's corner under the header.
xdotool mousemove $((X + 60)) $((Y + 130)) click 1
sleep 2
printf '%-60s %s\n' "the clipboard offers after the copy:" "$(xclip -selection clipboard -o -t TARGETS 2>/dev/null | tr '\n' ' ')"
click_icon
xdotool mousemove 5 500
sleep 3
spell "after copies"
