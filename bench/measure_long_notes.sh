#!/usr/bin/env bash
# Big notes through the real stowly in a private desktop (scripts/bench runs it there):
#
#   scripts/with-desktop bash bench/measure_long_notes.sh path/to/stowly [case...]
#
# Cases (default: all but the 20 MB one): latin1m (one line of 1 Mi characters of log text), thai1m (one line of
# 1 Mi Thai characters, no spaces), latin10m, latin20m, lines100k and lines200k (that many short list lines).
# For each case, a fresh store: the text is copied to the clipboard by another program (xclip), pasted with Ctrl+V
# into the Note tab's empty note, and five keys are typed at its end; stowly is ended (SIGTERM) and started again,
# the Note tab shown with that note, and three keys typed. Each step reports the longest turn of the main thread's
# event loop (how long a key pressed at the worst moment waits to be read; libmain_thread_turns.so, built beside
# stowly, logs them), the main thread's CPU time and wall time until stowly is quiet again, and the peak RSS above
# the idle figure before the step. At the end the stored note must be the text and the keys, byte for byte.
set -euo pipefail
. "$(dirname "$0")/tray_icon.sh"

bin=$(realpath "$1")
shift
probe=$(dirname "$bin")/bench/libmain_thread_turns.so
[ -f "$probe" ] || { echo "measure_long_notes: $probe is missing (build the main_thread_turns target)" >&2; exit 1; }
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(latin1m thai1m latin10m lines100k lines200k)

work=$(mktemp -d)
app=""
# shellcheck source=bench/measure-helpers.sh
source "$(dirname "$0")/measure-helpers.sh"
end_at_exit

make_text() {
    python3 - "$1" "$2" <<'PY'
import sys
kind, path = sys.argv[1], sys.argv[2]
def line(piece, units):
    n = units // len(piece)
    return piece * n
log = "2026-12-15T18:22:47.123Z INFO request id=48213 path=/api/v1/items?page=3 status=200 "
thai = "\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E40\u0E1B\u0E47\u0E19\u0E20\u0E32\u0E29\u0E32\u0E17\u0E35\u0E48\u0E2A\u0E27\u0E22\u0E07\u0E32\u0E21"
if kind == "latin1m":
    text = line(log, 1 << 20)
elif kind == "thai1m":
    text = line(thai, 1 << 20)
elif kind == "latin10m":
    text = line(log, 10 << 20)
elif kind == "latin20m":
    text = line(log, 20 << 20)
elif kind.startswith("lines"):
    count = int(kind[5:-1]) * 1000
    text = "\n".join("\u2022 item %d" % i for i in range(count))
else:
    sys.exit("unknown case " + kind)
open(path, "w", encoding="utf-8", newline="").write(text)
PY
}

main_cpu_ms() { sed -E 's/^.*\) //' "/proc/$app/task/$app/stat" | awk -v hz="$(getconf CLK_TCK)" '{ print ($12 + $13) * 1000 / hz }'; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$app/status"; }

# Waits until the main thread has used under 30 ms of CPU over a whole second (the caret's blinking costs less), at
# most 300 s; prints how long that took from the step's start, less the quiet second.
wait_quiet() {
    local start=$1 before after
    before=$(main_cpu_ms)
    for _ in $(seq 300); do
        sleep 1
        after=$(main_cpu_ms)
        if awk -v a="$after" -v b="$before" 'BEGIN { exit !(a - b < 30) }'; then
            echo $(($(now_ms) - start - 1000))
            return
        fi
        before=$after
    done
    echo "over 300000"
}

# The longest turn in [from, to] and the most CPU time a turn took there.
longest_turn() {
    awk -v from="$1" -v to="$2" '$1 >= from && $1 <= to { if ($2 > m) m = $2; if ($3 > c) c = $3 }
        END { printf "%6.0f ms (CPU %4.0f ms)", m, c }' "$work/turns.log"
}

# Runs a step (a command), then reports it: NAME COMMAND...
step() {
    local name=$1 start end cpu0 idle wall cpu peak
    shift
    idle=$(rss_kb)
    echo 5 >"/proc/$app/clear_refs"
    cpu0=$(main_cpu_ms)
    start=$(now_ms)
    "$@"
    wall=$(wait_quiet "$start")
    end=$(now_ms)
    cpu=$(awk -v a="$(main_cpu_ms)" -v b="$cpu0" 'BEGIN { printf "%.0f", a - b }')
    peak=$(peak_kb)
    printf '%-10s %-22s longest turn %s   main-thread CPU %6s ms   quiet after %6s ms   peak RSS +%5.0f MB (idle %4.0f MB)\n' \
        "$case" "$name" "$(longest_turn "$start" "$end")" "$cpu" "$wall" "$(((peak - idle) / 1024))" \
        "$((idle / 1024))"
}

start_app() {
    LD_PRELOAD="$probe" STOWLY_TURNS_LOG="$work/turns.log" QT_QPA_PLATFORM=xcb "$bin" >>"$work/stowly.log" 2>&1 &
    app=$!
    find_tray_icon measure_long_notes "$work/stowly.log"
    open_panel measure_long_notes
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$panel")"
}

stop_app() {
    kill -TERM "$app"
    wait "$app" || true
    app=""
}

copy() { xclip -selection clipboard -i "$1" >/dev/null 2>&1; }
note_tab() { xdotool mousemove $((X + 12 + (WIDTH - 24) * 5 / 10)) $((Y + 22)) click 1; }
keys() {
    local k
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.3
    done
}

check_store() {
    python3 - "$XDG_CONFIG_HOME" "$1" "$2" <<'PY'
import glob, json, sqlite3, sys
config, path, typed = sys.argv[1:]
expected = open(path, encoding="utf-8", newline="").read() + typed
db = glob.glob(config + "/**/Stowly.sqlite3", recursive=True)[0]
# Each note is a value of its own.
rows = sqlite3.connect(db).execute("SELECT value FROM defaults WHERE key LIKE 'stowly.notes.v3.note.%'").fetchall()
bodies = [json.loads(v.decode("utf-8") if isinstance(v, bytes) else v)["body"] for (v,) in rows]
ok = expected in bodies
print("stored note: %s (%d characters expected; notes: %s)" % ("byte for byte" if ok else "DIFFERENT", len(expected),
      ", ".join(str(len(b)) for b in bodies)))
sys.exit(0 if ok else 1)
PY
}

echo "stowly: $bin   load: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for case in "${cases[@]}"; do
    export XDG_CONFIG_HOME="$work/$case/config" XDG_DATA_HOME="$work/$case/data"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
    make_text "$case" "$work/$case.txt"
    start_app
    note_tab
    sleep 2
    step "copy (other program)" copy "$work/$case.txt"
    step "paste" xdotool key ctrl+v
    step "5 keys at the end" keys x x x x x
    stop_app
    check_store "$work/$case.txt" xxxxx || status=1
    start_app
    step "show after restart" note_tab
    step "first key" keys y
    step "2 more keys" keys y y
    stop_app
    check_store "$work/$case.txt" xxxxxyyy || status=1
    rm -f "$work/$case.txt"
done
exit $status
