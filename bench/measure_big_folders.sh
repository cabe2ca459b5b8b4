#!/usr/bin/env bash
# The real stowly over a big Downloads folder and a big screenshot folder that keep changing, with the Shelf tab open
# on its Downloads list, measured inside a private desktop:
#
#   scripts/with-desktop bash bench/measure_big_folders.sh path/to/stowly [downloads] [screenshots]
#
# The home's ~/Downloads holds `downloads` small files of distinct dates (default 100000) and ~/Pictures/Screenshots
# `screenshots` screenshots (default 20000, hard links to a few small pictures), made once under $STOWLY_BENCH_FOLDERS (default the
# temporary folder) and reused. Reported: the time from start to the first screenshot tile read and to the panel's
# Downloads list shown; then, while a new file lands in each folder every 0.2 s for 10 s, the longest turns of the
# main thread's event loop (libmain_thread_turns.so, built beside stowly), the main thread's CPU time, and for each
# new file the time from its write to stowly reading it: for a download its size and icon read on the main thread
# (the tile's data), for a screenshot its picture opened for the tile (the list's own half-second delay included).
# Those reads are seen through strace on file calls alone.
set -euo pipefail
. "$(dirname "$0")/tray_icon.sh"

bin=$(realpath "$1")
downloads=${2:-100000}
shots=${3:-20000}
probe=$(dirname "$bin")/bench/libmain_thread_turns.so
[ -f "$probe" ] || { echo "measure_big_folders: $probe is missing (build the main_thread_turns target)" >&2; exit 1; }
store=${STOWLY_BENCH_FOLDERS:-${TMPDIR:-/tmp}}/stowly-big-folders
work=$(mktemp -d)
app=""
writer=""
tracer=""
# shellcheck source=bench/measure-helpers.sh
source "$(dirname "$0")/measure-helpers.sh"
end_at_exit writer tracer

main_cpu_ms() { sed -E 's/^.*\) //' "/proc/$app/task/$app/stat" | awk -v hz="$(getconf CLK_TCK)" '{ print ($12 + $13) * 1000 / hz }'; }
all_cpu_ms() { sed -E 's/^.*\) //' "/proc/$app/stat" | awk -v hz="$(getconf CLK_TCK)" '{ print ($12 + $13) * 1000 / hz }'; }

# The folders, made once for each size; what an earlier run added is taken out.
home=$store/home-$downloads-$shots
if [ ! -f "$home/.complete" ]; then
    mkdir -p "$home/Downloads" "$home/Pictures/Screenshots" "$home/Desktop"
    convert -size 64x40 xc:'#3a6ea5' PNG24:"$home/shot.png"
    python3 - "$home" "$downloads" "$shots" <<'EOF'
import os, sys
home, downloads, shots = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(downloads):
    path = f"{home}/Downloads/download {i:07d}.zip"
    open(path, "wb").close()
    os.utime(path, (1_700_000_000 + i, 1_700_000_000 + i))
# A file takes some 65000 links at most.
for i in range(shots):
    source = f"{home}/shot-{i // 60000}.png"
    if i % 60000 == 0:
        with open(f"{home}/shot.png", "rb") as picture, open(source, "wb") as copy:
            copy.write(picture.read())
    os.link(source, f"{home}/Pictures/Screenshots/Screenshot {i:07d}.png")
EOF
    touch "$home/.complete"
fi
rm -f "$home"/Downloads/new* "$home"/Pictures/Screenshots/Screenshot\ new*
rm -rf "$home/.cache" "$home/.config" "$home/.local"

start=$(now_ms)
HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    LD_PRELOAD="$probe" STOWLY_TURNS_LOG="$work/turns.log" QT_QPA_PLATFORM=xcb "$bin" >"$work/stowly.log" 2>&1 &
app=$!
find_tray_icon measure_big_folders "$work/stowly.log"
open_panel measure_big_folders
eval "$(xdotool getwindowgeometry --shell "$panel")"
# The Shelf tab, then the picker's second segment: the Downloads list.
xdotool mousemove $((X + 12 + (WIDTH - 24) * 3 / 10)) $((Y + 22)) click 1
sleep 0.5
xdotool mousemove $((X + 100)) $((Y + 56)) click 1
shown=$(now_ms)

# Quiet: stowly's threads together under 30 ms of CPU over a whole second (the listings are done).
for _ in $(seq 600); do
    before=$(all_cpu_ms)
    sleep 1
    after=$(all_cpu_ms)
    awk -v a="$after" -v b="$before" 'BEGIN { exit !(a - b < 30) }' && break
done
ready=$(now_ms)
echo "start-up: Downloads list asked for after $((shown - start)) ms, quiet after $((ready - start)) ms," \
    "RSS $(awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$app/status") MB"
startup_turn=$(awk '{ if ($2 > m) m = $2; if ($3 > c) c = $3 } END { printf "%.0f ms (CPU %.0f ms)", m, c }' \
    "$work/turns.log" 2>/dev/null || echo none)
echo "start-up: longest main-thread turn $startup_turn"

strace -f -p "$app" -e trace=openat,newfstatat,statx -ttt -o "$work/trace" 2>/dev/null &
tracer=$!
sleep 1
begin=$(now_ms)
cpu0=$(main_cpu_ms)
python3 - "$home" "$work/written" <<'WRITER' &
import os, sys, time
home, log = sys.argv[1], open(sys.argv[2], "w")
picture = open(f"{home}/shot.png", "rb").read()
start = time.time()
for i in range(50):
    time.sleep(max(0, start + i * 0.2 - time.time()))
    log.write(f"download {i} {time.time()}\n")
    with open(f"{home}/Downloads/new {i}.zip", "wb") as f:
        f.write(b"y")
    log.write(f"shot {i} {time.time()}\n")
    scratch = f"{home}/Pictures/Screenshots/.new-{i}"
    with open(scratch, "wb") as f:
        f.write(picture)
    os.rename(scratch, f"{home}/Pictures/Screenshots/Screenshot new {i}.png")
    log.flush()
WRITER
writer=$!
wait "$writer"
writer=""
sleep 3
end=$(now_ms)
cpu1=$(main_cpu_ms)
kill "$tracer" 2>/dev/null || true
wait "$tracer" 2>/dev/null || true
tracer=""

awk -v from="$begin" -v to="$end" '$1 >= from && $1 <= to { n++; if ($2 > m) m = $2; if ($3 > c) c = $3; if ($2 > 50) o++ }
    END { printf "while changing: %d turns >= 10 ms, %d over 50 ms, longest %.0f ms (CPU %.0f ms)\n", n, o, m, c }' \
    "$work/turns.log"
echo "while changing: main-thread CPU $(awk -v a="$cpu1" -v b="$cpu0" 'BEGIN { printf "%.0f", a - b }') ms over $(((end - begin) / 1000)) s"
python3 - "$work/written" "$work/trace" "$app" <<'EOF'
import re, sys
written, trace, main = sys.argv[1], sys.argv[2], sys.argv[3]
at = {}
for line in open(written):
    kind, i, t = line.split()
    at[(kind, int(i))] = float(t)
seen = {}
for line in open(trace):
    m = re.match(r"(\d+)\s+([\d.]+)\s+\w+\(.*?\"([^\"]*)\"", line)
    if not m:
        continue
    tid, t, path = m.group(1), float(m.group(2)), m.group(3)
    d = re.search(r"/Downloads/new (\d+)\.zip$", path)
    s = re.search(r"/Screenshot new (\d+)\.png$", path)
    if d and tid == main:
        seen.setdefault(("download", int(d.group(1))), t)
    elif s and line.split()[2].startswith("openat"):
        seen.setdefault(("shot", int(s.group(1))), t)
for kind in ("download", "shot"):
    delays = sorted((seen[k] - at[k]) * 1000 for k in at if k[0] == kind and k in seen)
    missing = sum(1 for k in at if k[0] == kind and k not in seen)
    if delays:
        print(f"{kind}s: read {len(delays)} of 50 ({missing} not seen), write to read median {delays[len(delays) // 2]:.0f} ms, max {delays[-1]:.0f} ms")
    else:
        print(f"{kind}s: none seen")
EOF
