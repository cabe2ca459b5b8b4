#!/usr/bin/env bash
# The real stowly starting over full screenshot folders, measured inside a private desktop (scripts/bench runs it
# there):
#
#   scripts/with-desktop bash bench/measure_screenshots.sh path/to/stowly
#
# Three folders, each in a home of its own (~/Pictures/Screenshots): empty; twenty flat PNGs of 5600x5600 (about
# 120 KB each, 125 MB each once decoded whole); 200 screenshots of 3840x2160 with the detail real ones have.
# For each: the time from the start to the tray icon, the time from a click on the icon (made as soon as it shows)
# to the panel on screen, the time until the process falls quiet (the listing done), the CPU it used by then, and
# its peak resident set (VmHWM) by then against its resident set at rest. The folders of pictures are started twice
# in the same home: the first start finds the desktop's thumbnail cache (~/.cache/thumbnails) empty, the second
# finds what the first left there.
#
# Then screenshots arriving by the thousand (a folder synced or restored), as STOWLY_BENCH_ARRIVALS says (default
# "5000:800x500 20000:800x500 5000:64x64 20000:64x64"): stowly starts over an empty folder, falls quiet, and that
# many hard links to four pictures of that size appear in it at once; its resident set once it is quiet again,
# against the one before, the Shots tab never shown.
#
# The pictures are made at run time and kept in a cache folder (STOWLY_BENCH_CACHE, default
# /tmp/stowly-bench-shots-v1) for later runs.
set -euo pipefail

bin=$(realpath "$1")
# The click and the wait for the panel, from the same build (bench/click_to_panel.cpp).
probe=$(dirname "$bin")/bench/click_to_panel
cache=${STOWLY_BENCH_CACHE:-/tmp/stowly-bench-shots-v1}
work=$(mktemp -d)
app=""
# shellcheck source=bench/measure-helpers.sh
source "$(dirname "$0")/measure-helpers.sh"
end_at_exit


# Twenty flat 5600x5600 PNGs: one picture, written as true-colour (no palette), copied.
make_big() {
    local folder=$cache/big
    [ -f "$folder/Screenshot 19.png" ] && return
    mkdir -p "$folder"
    convert -size 5600x5600 xc:'#3a6ea5' PNG24:"$folder/base.png"
    for i in $(seq 0 19); do cp "$folder/base.png" "$folder/Screenshot $i.png"; done
    rm "$folder/base.png"
}

# 200 screenshots of a 4K desktop: a gradient wallpaper, flat windows with lines of "text" and a noisy photo, so
# the files hold what real screenshots hold (about 3 MB each). Four pictures, each copied fifty times.
make_4k() {
    local folder=$cache/4k
    [ -f "$folder/Screenshot 199.png" ] && return
    mkdir -p "$folder"
    local v w row x y
    for v in 0 1 2 3; do
        {
            for w in 0 1 2 3; do
                x=$((200 + w * 700 + v * 40))
                y=$((150 + w * 260))
                echo "fill rgb($((240 - w * 20)),$((240 - w * 10)),245) rectangle $x,$y $((x + 1800)),$((y + 1200))"
                echo "fill rgb(50,50,60) rectangle $x,$y $((x + 1800)),$((y + 60))"
                for row in $(seq 0 39); do
                    echo "fill rgb(90,90,100) rectangle $((x + 40)),$((y + 100 + row * 26))" \
                        "$((x + 240 + (row * 137 + v * 61 + w * 17) % 1400)),$((y + 114 + row * 26))"
                done
            done
        } >"$work/windows.mvg"
        convert -size 3840x2160 "gradient:rgb($((20 + v * 30)),60,120)-rgb(200,$((120 + v * 20)),80)" \
            -draw "$(cat "$work/windows.mvg")" \( -size 1200x800 xc:gray50 +noise Random \) -geometry +2400+1200 \
            -composite PNG24:"$folder/variant$v.png"
    done
    for i in $(seq 0 199); do cp "$folder/variant$((i % 4)).png" "$folder/Screenshot $i.png"; done
    rm "$folder"/variant*.png
}

# Starts stowly in a home whose screenshot folder holds the given pictures and measures it. A home that is there
# already is started again as it is.
measure() {
    local name=$1 label=$2 source=$3 home=$work/home-$1
    local again=""
    [ -d "$home" ] && again=1
    mkdir -p "$home/Pictures/Screenshots" "$home/Desktop"
    if [ -n "$source" ] && [ -z "$again" ]; then
        # Dated one second apart, in order, as screenshots taken one after another would be.
        local i=0
        for f in "$source"/*.png; do
            ln "$f" "$home/Pictures/Screenshots/$(basename "$f")" 2>/dev/null || cp "$f" "$home/Pictures/Screenshots/"
            touch -d "@$((1700000000 + i))" "$home/Pictures/Screenshots/$(basename "$f")"
            i=$((i + 1))
        done
    fi
    local start icon="" shown quiet last current still=0
    start=$(now_ms)
    HOME=$home XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=xcb "$bin" >"$work/$name.log" 2>&1 &
    app=$!
    for _ in $(seq 3000); do
        icon=$(icon_geometry)
        [ -n "$icon" ] && break
        sleep 0.01
    done
    [ -n "$icon" ] || { echo "measure_screenshots: the tray icon did not appear" >&2; cat "$work/$name.log" >&2; exit 1; }
    local icon_at
    icon_at=$(now_ms)
    read -r iw ih ix iy <<<"$icon"
    shown=$("$probe" $((ix + iw / 2)) $((iy + ih / 2)) Stowly) ||
        { echo "measure_screenshots: the panel did not open" >&2; exit 1; }
    # Quiet: no CPU used over a whole second (the listing's threads have finished).
    wait_quiet >/dev/null
    quiet=$(($(now_ms) - start - 1000))
    report "$label:" "icon after $((icon_at - start)) ms; click to panel ${shown} ms; quiet after ~${quiet} ms"
    report "" "CPU by then $(ticks) ticks of 10 ms"
    report "" "peak RSS (VmHWM) $(status_mb VmHWM) MB; RSS at rest $(status_mb VmRSS) MB"
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=""
}

# Four pictures of the given size (WxH) for the arrivals, with lines of "text" and a noisy corner.
make_small() {
    local size=$1 folder=$cache/small-$1 v
    [ -f "$folder/variant3.png" ] && return
    mkdir -p "$folder"
    for v in 0 1 2 3; do
        convert -size "$size" "gradient:rgb($((20 + v * 40)),60,120)-rgb(200,$((120 + v * 20)),80)" \
            \( -size 25%x25% xc:gray50 +noise Random \) -gravity southeast -composite PNG24:"$folder/variant$v.png"
    done
}

# Starts stowly over an empty folder, then makes `count` screenshots of `size` appear in it at once.
arrivals() {
    local count=$1 size=$2 home=$work/home-arrivals-$1-$2 i idle
    make_small "$size"
    mkdir -p "$home/Pictures/Screenshots" "$home/Desktop"
    HOME=$home XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=xcb "$bin" >"$work/arrivals.log" 2>&1 &
    app=$!
    sleep 2
    wait_quiet >/dev/null
    idle=$(status_mb VmRSS)
    local before
    before=$(ticks)
    for i in $(seq 0 $((count - 1))); do
        ln "$cache/small-$size/variant$((i % 4)).png" "$home/Pictures/Screenshots/Screenshot $i.png"
    done
    local took
    took=$(wait_quiet)
    report "$count arriving, $size:" "RSS $idle MB before, $(status_mb VmRSS) MB after (peak $(status_mb VmHWM) MB)"
    report "" "$((took / 1000)) s and $(($(ticks) - before)) ticks of 10 ms to take them in"
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=""
    rm -rf "$home"
}

make_big
make_4k
echo "stowly: $bin"
measure empty "empty folder" ""
measure big "20 of 5600x5600, first start" "$cache/big"
measure big "20 of 5600x5600, second start" "$cache/big"
measure 4k "200 of 3840x2160, first start" "$cache/4k"
measure 4k "200 of 3840x2160, second start" "$cache/4k"
for spec in ${STOWLY_BENCH_ARRIVALS-5000:800x500 20000:800x500 5000:64x64 20000:64x64}; do
    arrivals "${spec%%:*}" "${spec#*:}"
done
