#!/usr/bin/env bash
# How long the real stowly takes to end on SIGTERM right after a huge screenshot was copied from the Shots tab,
# measured inside a private desktop (scripts/bench runs it there):
#
#   scripts/with-desktop bash bench/measure_quit_after_copy.sh path/to/stowly [runs] [delay]
#
# The one screenshot is a flat 32000x32000 PNG (about 130 KB, a thousand megapixels once decoded). Each run starts
# stowly in a fresh home, opens the panel on the Shots tab and clicks the tile until the copy is made (the copy puts
# the file's bytes on the clipboard, and the clipboard history starts reading the picture for its entry); `delay`
# seconds after the copy was seen (1 by default) it sends SIGTERM: the time until the process is gone, and its exit
# code.
set -euo pipefail
. "$(dirname "$0")/tray_icon.sh"

bin=$(realpath "$1")
runs=${2:-3}
delay=${3:-1}
work=$(mktemp -d)
app=""
# shellcheck source=bench/measure-helpers.sh
source "$(dirname "$0")/measure-helpers.sh"
end_at_exit

# One colour, two palette entries, one bit a pixel, compressed a row at a time: as a flat screenshot of that size is.
python3 - "$work/huge.png" <<'EOF'
import struct, sys, zlib
side = 32000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
packer = zlib.compressobj(9)
row = bytes(1 + (side + 7) // 8)
idat = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 3, 0, 0, 0)) +
              chunk(b"PLTE", bytes([58, 110, 165, 255, 255, 255])) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
EOF


for run in $(seq "$runs"); do
    home="$work/home-$run"
    mkdir -p "$home/Pictures/Screenshots"
    cp "$work/huge.png" "$home/Pictures/Screenshots/Screenshot huge.png"
    HOME="$home" QT_QPA_PLATFORM=xcb "$bin" >"$work/stowly-$run.log" 2>&1 &
    app=$!
    find_tray_icon measure_quit_after_copy "$work/stowly-$run.log"
    sleep 3
    open_panel measure_quit_after_copy
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    # The Shots tab, the last of five across the top strip, then its first tile.
    xdotool mousemove $((X + 12 + (WIDTH - 24) * 9 / 10)) $((Y + 22)) click 1
    # The tile shows once the picture's thumbnail is made (seconds for this one): clicked until the copy is there.
    offered=0
    for _ in $(seq 120); do
        xdotool mousemove $((X + 60)) $((Y + 130)) click 1
        sleep 0.5
        offered=$(timeout 2 xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -c '^image/png$' || true)
        [ "$offered" -gt 0 ] && break
    done
    sleep "$delay"
    ticks=$(sed -E 's/^.*\) //' "/proc/$app/stat" | awk '{ print $12 + $13 }')
    start=$(now_ms)
    kill -TERM "$app"
    code=0
    wait "$app" || code=$?
    took=$(($(now_ms) - start))
    app=""
    printf 'run %d: SIGTERM %s s after the copy to the end: %5d ms (exit code %d; image/png on the clipboard: %s; %d ticks of CPU before)\n' \
        "$run" "$delay" "$took" "$code" "$([ "$offered" -gt 0 ] && echo yes || echo no)" "$ticks"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
