#!/usr/bin/env bash
# What copied images cost the real stowly in memory, measured inside a private desktop (scripts/bench runs it there):
#
#   scripts/with-desktop bash bench/measure_clipboard_images.sh path/to/stowly
#
# Prints the RSS (from /proc/PID/smaps_rollup) after 10 s idle; after the panel was opened on the Clip tab and
# closed again (its views then exist: the figure the batches start from); after 20 distinct 1920x1080 gradient PNGs
# (about 0.5 MB each) were copied with xclip, and again after "Clear" on the Clip tab; the same for 20 PNGs of noise
# (about 6 MB each); and after 100 screenshot-like PNGs (text, bars and a picture, about 0.8 MB each), which the
# default limit of 100 entries all keeps. Each growth is given with the PNG bytes copied. With STOWLY_MEASURE_SNAPS
# set to a folder, a screenshot of the open panel is saved there before each "Clear".
set -euo pipefail
. "$(dirname "$0")/tray_icon.sh"

bin=$(realpath "$1")
work=$(mktemp -d)
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

rss_kb() { awk '/^Rss:/ { print $2 }' "/proc/$app/smaps_rollup"; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }
signed_mb() { awk -v kb="$1" 'BEGIN { printf "%+.1f MB", kb / 1024 }'; }
bytes_mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }
report() { printf '%-58s %s\n' "$1" "$2"; }
files_bytes() { du -cb "$@" | tail -1 | cut -f1; }

# The pictures are made before stowly starts, so that making them costs its measurements nothing.
font=$(fc-match -f '%{file}' 'DejaVu Sans')
mkdir -p "$work/gradient" "$work/noise" "$work/shots"
for i in $(seq 20); do
    convert -size 1920x1080 -define gradient:angle=$((30 + i)) \
        "gradient:rgb($((i * 12)),40,90)-rgb(20,$((250 - i * 11)),$((i * 7)))" -attenuate 0.05 +noise Uniform \
        -depth 8 "$work/gradient/$i.png"
    head -c $((1920 * 1080 * 3)) /dev/urandom | convert -size 1920x1080 -depth 8 rgb:- "$work/noise/$i.png"
done
for i in $(seq 100); do
    lines=()
    for l in $(seq 0 38); do
        lines+=(-annotate "+330+$((60 + l * 25))" "Document $i, line $l: the quick brown fox jumps over the lazy dog $((i * 31 + l))")
    done
    convert -size 1920x1080 xc:'#202124' -fill '#2d2e30' -draw 'rectangle 0,0 1919,36' -fill '#292a2d' \
        -draw 'rectangle 0,37 300,1079' \( -size 640x360 -seed "$i" plasma:fractal \) -geometry +1200+240 -composite \
        -font "$font" -fill '#e8eaed' -pointsize 15 "${lines[@]}" -depth 8 "$work/shots/$i.png"
done

QT_QPA_PLATFORM=xcb "$bin" >"$work/stowly.log" 2>&1 &
app=$!

find_tray_icon measure_clipboard_images "$work/stowly.log"

# Opens the panel (on the Clip tab, where it starts), runs the given command, and closes it again.
with_panel() {
    open_panel measure_clipboard_images
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    "$@"
    click_icon
    sleep 2
}
# "Clear" sits at the right end of the Clip tab's header, under the tab strip.
clear_history() {
    if [ -n "${STOWLY_MEASURE_SNAPS:-}" ]; then
        mkdir -p "$STOWLY_MEASURE_SNAPS"
        import -window root "$STOWLY_MEASURE_SNAPS/before-clear-$(date +%s).png"
    fi
    xdotool mousemove $((X + WIDTH - 27)) $((Y + 55)) click 1
    sleep 1
}

# Copies each picture with xclip, which keeps serving it until the next copy; the history polls twice a second.
copy_all() {
    local pause=$1
    shift
    for png in "$@"; do
        xclip -selection clipboard -t image/png -i "$png" >/dev/null 2>&1
        sleep "$pause"
    done
    sleep 3
}

echo "stowly: $bin"
sleep 10
idle=$(rss_kb)
report "idle 10 s, panel never opened:" "RSS $(mb "$idle")"
with_panel true
base=$(rss_kb)
report "the Clip tab opened and closed:" "RSS $(mb "$base")"

batch() {
    local name=$1 pause=$2 folder=$3 before after cleared bytes
    before=$(rss_kb)
    bytes=$(files_bytes "$folder"/*.png)
    copy_all "$pause" $(ls "$folder"/*.png | sort -V)
    after=$(rss_kb)
    report "$name ($(bytes_mb "$bytes") of PNG):" "RSS $(mb "$after") ($(signed_mb $((after - before))))"
    with_panel clear_history
    cleared=$(rss_kb)
    report "  after Clear:" "RSS $(mb "$cleared") ($(signed_mb $((cleared - before))) from before the copies)"
}

batch "20 gradient PNGs 1920x1080" 1.5 "$work/gradient"
batch "20 noise PNGs 1920x1080" 2.5 "$work/noise"
before=$(rss_kb)
bytes=$(files_bytes "$work"/shots/*.png)
copy_all 1.5 $(ls "$work"/shots/*.png | sort -V)
after=$(rss_kb)
report "100 screenshot-like PNGs 1920x1080 ($(bytes_mb "$bytes") of PNG):" \
    "RSS $(mb "$after") ($(signed_mb $((after - before))); $(signed_mb $((after - idle))) above idle)"
