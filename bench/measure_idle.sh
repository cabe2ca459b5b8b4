#!/usr/bin/env bash
# Memory and CPU of the real stowly at rest, measured inside a private desktop (scripts/bench runs it there):
#
#   scripts/with-desktop bash bench/measure_idle.sh path/to/stowly
#
# Prints RSS and PSS (from /proc/PID/smaps_rollup) after 10 s idle, after the panel was opened on each tab, and
# after 20 distinct 1920x1080 images were copied; the CPU ticks (utime + stime, 1/100 s) over 60 s idle; and the
# render time of each frame of the panel's reveal (the software renderer's own timing, QSG_RENDER_TIMING=1); the CPU
# ticks over 60 s idle are taken twice, before any copy and with the last image still on the clipboard.
# Extra environment (QSG_RHI_BACKEND=opengl, ...) passes through to stowly.
set -euo pipefail
. "$(dirname "$0")/tray_icon.sh"

bin=$(realpath "$1")
work=$(mktemp -d)
cleanup() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    rm -rf "$work"
}
app=""
trap cleanup EXIT

# The software renderer reports its frame times through the logging category, the others through the variable.
QT_QPA_PLATFORM=xcb QSG_RENDER_TIMING=1 QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" "$bin" >"$work/stowly.log" 2>&1 &
app=$!

memory() {
    awk '/^Rss:/ { rss = $2 } /^Pss:/ { pss = $2 } END { printf "RSS %6.1f MB   PSS %6.1f MB\n", rss / 1024, pss / 1024 }' \
        "/proc/$app/smaps_rollup"
}
ticks() {
    # Fields 14 and 15 of /proc/PID/stat; the command name (field 2) may hold spaces, so count from its ")".
    sed -E 's/^.*\) //' "/proc/$app/stat" | awk '{ print $12 + $13 }'
}
report() { printf '%-44s %s\n' "$1" "$2"; }

find_tray_icon measure_idle "$work/stowly.log"

echo "stowly: $bin"
echo "scene graph: QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-} QSG_RHI_BACKEND=${QSG_RHI_BACKEND:-} (empty: stowly's default)"
sleep 10
report "idle 10 s, panel never opened:" "$(memory)"
idle_cpu() {
    local start
    start=$(ticks)
    sleep 60
    report "$1" "$(($(ticks) - start)) ticks ($(getconf CLK_TCK) per second)"
}
idle_cpu "CPU over 60 s idle:"

# Opens the panel and reports the frames rendered during its reveal (0.52 s).
reveal() {
    local before frames slowest first
    before=$(wc -l <"$work/stowly.log")
    open_panel measure_idle
    sleep 0.8
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    # "Frame rendered with 'software' renderloop in 3ms, polish=0, sync=0, render=2, swap=0, frameDelta=16"
    tail -n +"$((before + 1))" "$work/stowly.log" | grep -a 'Frame rendered' |
        grep -aoE 'render=[0-9]+' | cut -d= -f2 >"$work/reveal.log" || true
    frames=$(wc -l <"$work/reveal.log")
    if [ "$frames" -eq 0 ]; then
        report "$1 at ${WIDTH}x${HEIGHT}:" "no frame timing printed"
        return
    fi
    first=$(head -1 "$work/reveal.log")
    slowest=$(tail -n +2 "$work/reveal.log" | sort -n | tail -1)
    report "$1 at ${WIDTH}x${HEIGHT}:" "$frames frames; render ms: first ${first}, slowest after it ${slowest:-none}"
    report "" "render ms of each frame: $(tr '\n' ' ' <"$work/reveal.log")"
}

reveal "first reveal"
click_icon
sleep 1.5
reveal "second reveal"

# Each tab in turn: five equal buttons across the panel's top strip.
for index in 0 1 2 3 4; do
    xdotool mousemove $((X + 12 + (WIDTH - 24) * (2 * index + 1) / 10)) $((Y + 22)) click 1
    sleep 1
done
sleep 2
report "panel opened on every tab:" "$(memory)"
click_icon
sleep 2
report "panel closed again:" "$(memory)"

# Twenty different full-HD images through the clipboard, one per second (the history polls every 0.5 s).
for i in $(seq 20); do
    convert -size 1920x1080 "gradient:rgb($((i * 12)),40,90)-rgb(20,$((250 - i * 11)),$((i * 7)))" "$work/image.png"
    # xclip stays in the background as the owner until the next copy; it ends with the private display.
    xclip -selection clipboard -t image/png -i "$work/image.png" >/dev/null 2>&1
    sleep 1
done
sleep 3
report "after 20 copied 1920x1080 images:" "$(memory)"

idle_cpu "CPU over 60 s idle, an image on the clipboard:"
