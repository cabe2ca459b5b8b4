#!/usr/bin/env bash
# The real stowly over a big screenshot folder that keeps changing, measured inside a private desktop:
#
#   scripts/with-desktop bash bench/measure_folder_events.sh path/to/stowly
#
# The home's ~/Pictures/Screenshots holds STOWLY_BENCH_SHOTS screenshots (default 20000, hard links to one small
# picture). Once stowly has started and fallen quiet, a new screenshot is written into the folder every 0.2 s for
# 10 s, and the tray icon is clicked three times meanwhile. Reported: the CPU of the main thread alone and of the
# whole process over those 10 s (ticks of 10 ms), and each click's time to the panel on screen.
set -euo pipefail

bin=$(realpath "$1")
probe=$(dirname "$bin")/bench/click_to_panel
count=${STOWLY_BENCH_SHOTS:-20000}
work=$(mktemp -d)
app=""
writer=""
# shellcheck source=bench/measure-helpers.sh
source "$(dirname "$0")/measure-helpers.sh"
end_at_exit writer
main_ticks() { sed -E 's/^.*\) //' "/proc/$app/task/$app/stat" | awk '{ print $12 + $13 }'; }

home=$work/home
shots=$home/Pictures/Screenshots
mkdir -p "$shots" "$home/Desktop" "$home/Downloads"
convert -size 64x40 xc:'#3a6ea5' PNG24:"$work/shot.png"
python3 - "$work/shot.png" "$shots" "$count" <<'EOF'
import os, sys
source, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(count):
    path = f"{folder}/Screenshot {i:06d}.png"
    os.link(source, path)
EOF

HOME=$home XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=xcb "$bin" >"$work/stowly.log" 2>&1 &
app=$!
icon=""
for _ in $(seq 3000); do
    icon=$(icon_geometry)
    [ -n "$icon" ] && break
    sleep 0.01
done
[ -n "$icon" ] || { echo "measure_folder_events: the tray icon did not appear" >&2; cat "$work/stowly.log" >&2; exit 1; }
read -r iw ih ix iy <<<"$icon"
wait_quiet >/dev/null

main_before=$(main_ticks)
all_before=$(ticks)
(
    for i in $(seq 0 49); do
        cp "$work/shot.png" "$shots/.new-$i" && mv "$shots/.new-$i" "$shots/Screenshot new $i.png"
        sleep 0.2
    done
) &
writer=$!
clicks=""
for at in 2 5 8; do
    sleep $((at == 2 ? 2 : 3))
    shown=$("$probe" $((ix + iw / 2)) $((iy + ih / 2)) Stowly) || shown="never"
    clicks="$clicks ${shown} ms"
    # Closed again (the icon toggles the panel) for the next click.
    xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 1 >/dev/null 2>&1 || true
    sleep 0.3
done
wait "$writer"
writer=""
sleep 1
report "$count screenshots, 50 new:" "main thread $(($(main_ticks) - main_before)) ticks, process $(($(ticks) - all_before)) ticks over ~11 s"
report "" "click to panel:$clicks"
