#!/usr/bin/env bash
# Typing into a note of a large store in the real program, then kill -9: how much typing is lost, and what the
# typing cost the main thread. The store holds NOTES notes of about 2.2 KB (10,000: a 22 MB store), kept as one
# archive as earlier versions kept it, so the start takes it over first.
#
#   scripts/with-desktop bash bench/measure_note_kill.sh build-bench/stowly [NOTES] [SECONDS]
#
# Words "w0001 w0002 ..." are typed one xdotool call each, every send stamped; after SECONDS (default 8) of typing
# stowly is killed with SIGKILL. Prints stowly's resident memory before and after the typing, the main thread's CPU
# over the typing (ms per second of typing) and the typing lost: the time from the send of the first word the store
# does not hold to the kill (0 when it holds them all). Runs on an X server of its own without a tray, so the panel
# opens at start with the keyboard focus.
set -euo pipefail
stowly=$(realpath "$1")
notes=${2:-10000}
seconds=${3:-8}

work=$(mktemp -d /tmp/stowly-kill.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

for d in config data cache run; do mkdir -p "$work/$d" && chmod 700 "$work/$d"; done
mkdir -p -m 700 "$work/config/Stowly"
python3 - "$work/config/Stowly/Stowly.sqlite3" "$notes" <<'EOF'
import json, sqlite3, sys, uuid
path, count = sys.argv[1], int(sys.argv[2])
line = "\u2610 note {0}: caf\u00e9 order, call Bj\u00f6rn about the \u201cplan\u201d\n"
def body(n):
    b = "Note %d\n" % n
    while len(b) < 2048:
        b += line.format(n)
    return b[:2048]
archive = {"notes": [{"id": str(uuid.uuid4()).upper(), "body": body(n), "createdAt": 700000000.0 + n,
                      "modifiedAt": 700000000.0 + n} for n in range(count)]}
db = sqlite3.connect(path)
db.execute("PRAGMA journal_mode = WAL")
db.execute("CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)")
db.execute("INSERT INTO defaults VALUES ('stowly.notes.v3', 'data', ?)",
           (json.dumps(archive, ensure_ascii=False, separators=(",", ":")).encode(),))
db.commit()
db.close()
EOF

exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$dfd" display
exec {dfd}>&-
export DISPLAY=":$display"
matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
pids+=($!)
sleep 1

XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run \
    QT_QPA_PLATFORM=xcb "$stowly" >"$work/stowly.log" 2>&1 &
pid=$!
pids+=("$pid")
for _ in $(seq 300); do
    [ "$(xdotool getactivewindow getwindowpid 2>/dev/null || true)" = "$pid" ] && break
    sleep 0.1
done
[ "$(xdotool getactivewindow getwindowpid 2>/dev/null || true)" = "$pid" ] || { echo "the panel never took the focus" >&2; exit 1; }
# The start's take-over of the store is written half a second in; typing begins after it.
sleep 3

ticks() { awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat"; }
rss() { awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status"; }
rss_before=$(rss)
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
: >"$work/sent"
k=0
while :; do
    now=$(date +%s.%N)
    awk -v a="$now" -v b="$start" -v s="$seconds" 'BEGIN { exit !(a - b >= s) }' && break
    k=$((k + 1))
    word=$(printf 'w%04d ' "$k")
    echo "$k $now" >>"$work/sent"
    xdotool type --delay 15 "$word"
done
after=$(ticks)
rss_after=$(rss)
killed=$(date +%s.%N)
kill -9 "$pid"
wait "$pid" 2>/dev/null || true

echo "RSS ${rss_before} MB before typing, ${rss_after} MB after"
python3 - "$work/config/Stowly/Stowly.sqlite3" "$work/sent" "$killed" "$start" "$before" "$after" "$hz" <<'EOF'
import json, re, sqlite3, sys
path, sent_path, killed, start, before, after, hz = sys.argv[1:]
killed, start = float(killed), float(start)
db = sqlite3.connect(path)
rows = db.execute("SELECT key, value FROM defaults WHERE key LIKE 'stowly.notes.v3%'").fetchall()
words = set()
for key, value in rows:
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    if isinstance(value, str):
        words.update(int(m) for m in re.findall(r"w(\d{4})", value))
sent = [line.split() for line in open(sent_path)]
sent = [(int(k), float(t)) for k, t in sent]
missing = [t for k, t in sent if k not in words]
lost = killed - min(missing) if missing else 0.0
typed = killed - start
cpu_ms = (int(after) - int(before)) * 1000.0 / int(hz)
print("words sent %d, stored %d; typing lost %.2f s; main-thread CPU %.0f ms over %.1f s of typing (%.0f ms/s)"
      % (len(sent), len([k for k, _ in sent if k in words]), lost, cpu_ms, typed, cpu_ms / typed))
EOF
