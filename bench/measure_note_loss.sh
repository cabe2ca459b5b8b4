#!/usr/bin/env bash
# A voice note or meeting whose process ends while the machine is busy: the real stowly on a display of its own
# (beside the private desktop's, whose sound server it uses), a 3.9 s sentence spoken into the microphone, and
#
#   display   the display server killed 2 s after the sentence ends (the session lost);
#   sigterm   SIGTERM the moment speech ends, after a meeting of `speech` seconds with the sentence said again and
#             again on both sides (the microphone and the computer's audio);
#
# with busy loops added to bring the load average to `load` (none for 0) until the process has ended. Stowly is then
# started again on the same store, quietly, and its words are read once it has nothing more to complete.
#
#   scripts/with-desktop bash bench/measure_note_loss.sh path/to/stowly display|sigterm "Voice Note"|Meeting \
#       [runs=3] [load=40] [speech=60]
#
# Prints, per run: the load average when the process was told to end, how long it took to end, the words of the
# sentence on the note when it had ended ("at end") and after the next start ("next start"), each as words found
# of the words spoken, and how long the next start took to complete the note.
set -euo pipefail

bin=$(realpath "$1")
ending=$2
kind=$3
runs=${4:-3}
load=${5:-40}
speech=${6:-60}
sentence="remember to call the dentist about the appointment on friday"

work=$(mktemp -d)
busy=()
others=()
stop_busy() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy=()
}
stop_others() {
    local i
    for ((i = ${#others[@]} - 1; i >= 0; i--)); do kill "${others[i]}" 2>/dev/null || true; done
    for pid in "${others[@]}"; do wait "$pid" 2>/dev/null || true; done
    others=()
}
cleanup() {
    stop_busy
    stop_others
    rm -rf "$work"
}
trap cleanup EXIT

flite -voice rms -t "$sentence" -o "$work/sentence.wav"

# Starts a display server with a window manager; sets xpid and xdisplay.
start_display() {
    exec {dfd}<> <(:)
    Xvfb -displayfd "$dfd" -screen 0 1440x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xpid=$!
    xdisplay=""
    read -r -t 20 -u "$dfd" xdisplay || true
    exec {dfd}>&-
    [ -n "$xdisplay" ] || { echo "measure_note_loss: Xvfb did not start" >&2; exit 1; }
    xdisplay=":$xdisplay"
    DISPLAY=$xdisplay matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
    wm=$!
    others+=("$xpid" "$wm")
    for _ in $(seq 100); do
        DISPLAY=$xdisplay xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
        sleep 0.1
    done
}

# Starts stowly on the display with the run's folders; sets app.
start_stowly() {
    env DISPLAY="$xdisplay" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/data" \
        XDG_CACHE_HOME="$run/cache" XDG_RUNTIME_DIR="$run/runtime" "$bin" >>"$run/stowly.log" 2>&1 &
    app=$!
}

stored() {
    sqlite3 "$run/config/Stowly/Stowly.sqlite3" "SELECT CAST(value AS TEXT) FROM defaults WHERE key = '$1'" \
        2>/dev/null || true
}

# The recording's note as stored: its body.
note_body() {
    stored stowly.notes.v3 | python3 -c '
import json, sys
kind = sys.argv[1]
try:
    notes = json.load(sys.stdin)["notes"]
except Exception:
    notes = []
print(next((n["body"] for n in notes if n["body"].startswith(kind + " \u2014 ")), "").replace("\n", " "))' "$kind"
}

# Words of the sentence found in the text, in order, as "found/spoken".
words_found() {
    python3 -c '
import re, sys
spoken = sys.argv[1].split()
heard = re.findall(r"[a-z]+", sys.argv[2].lower())
# Longest common subsequence of words.
m = [[0] * (len(heard) + 1) for _ in spoken + [0]]
for i in range(len(spoken)):
    for j in range(len(heard)):
        m[i + 1][j + 1] = m[i][j] + 1 if spoken[i] == heard[j] else max(m[i][j + 1], m[i + 1][j])
print(f"{m[-1][-1]}/{len(spoken)}")' "$sentence" "$1"
}

# Clicks the record menu and chooses the kind; the panel has opened at start (no tray on this display).
start_recording() {
    local window="" w
    for _ in $(seq 300); do
        for w in $(DISPLAY=$xdisplay xdotool search --onlyvisible --pid "$app" 2>/dev/null || true); do
            DISPLAY=$xdisplay xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 380x460 && window=$w
        done
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "measure_note_loss: no panel" >&2; cat "$run/stowly.log" >&2; exit 1; }
    eval "$(DISPLAY=$xdisplay xdotool getwindowgeometry --shell "$window")"
    sleep 1
    DISPLAY=$xdisplay xdotool type x
    sleep 1.5
    DISPLAY=$xdisplay xdotool mousemove $((X + 380 - 56)) $((Y + 61)) click 1
    sleep 1
    if [ "$kind" = Meeting ]; then
        DISPLAY=$xdisplay xdotool key Down Down Return
    else
        DISPLAY=$xdisplay xdotool key Down Return
    fi
    for _ in $(seq 200); do
        [ -n "$(note_body)" ] && return
        sleep 0.1
    done
    echo "measure_note_loss: the recording did not start" >&2
    cat "$run/stowly.log" >&2
    exit 1
}

add_load() {
    local now extra
    now=$(cut -d' ' -f1 /proc/loadavg)
    extra=$(python3 -c "print(max(0, round($load - $now)))")
    for _ in $(seq "$extra"); do
        (while :; do :; done) &
        busy+=($!)
    done
    echo "$extra"
}

printf '%-4s %-8s %-9s %-8s %-10s %-8s %s\n' run load ended at_end next_start done_s note_after
for i in $(seq "$runs"); do
    run="$work/run$i"
    mkdir -p "$run/config" "$run/data" "$run/cache" "$run/runtime"
    chmod 700 "$run/runtime"
    start_display
    start_stowly
    start_recording
    sleep 1
    if [ "$ending" = sigterm ]; then
        # The sentence said again and again on both sides for `speech` seconds, the load added for the last 20 s.
        end=$((SECONDS + speech))
        loaded=0
        while [ $SECONDS -lt $end ]; do
            if [ $loaded = 0 ] && [ $((end - SECONDS)) -le 20 ]; then
                add_load >/dev/null
                loaded=1
            fi
            paplay -d micfeed "$work/sentence.wav" &
            mic=$!
            paplay -d speakers "$work/sentence.wav"
            wait "$mic"
        done
        [ $loaded = 1 ] || add_load >/dev/null
        at=$(cut -d' ' -f1 /proc/loadavg)
        start=$(date +%s.%N)
        kill -TERM "$app"
    else
        add_load >/dev/null
        paplay -d micfeed "$work/sentence.wav"
        sleep 2
        at=$(cut -d' ' -f1 /proc/loadavg)
        start=$(date +%s.%N)
        kill "$xpid"
    fi
    wait "$app" || true
    ended=$(python3 -c "print(f'{$(date +%s.%N) - $start:.2f}s')")
    stop_busy
    stop_others
    at_end=$(words_found "$(note_body)")

    # The next start, on a display of its own, with nothing else to do.
    start_display
    restart=$(date +%s.%N)
    start_stowly
    done_s=timeout
    for _ in $(seq 1200); do
        if [ -z "$(stored stowly.notes.v3.recording)" ] && [ -z "$(stored stowly.notes.v3.recording.recovering)" ]; then
            done_s=$(python3 -c "print(f'{$(date +%s.%N) - $restart:.1f}')")
            break
        fi
        sleep 0.1
    done
    sleep 0.5
    kill -TERM "$app"
    wait "$app" || true
    stop_others
    body=$(note_body)
    printf '%-4s %-8s %-9s %-8s %-10s %-8s %s\n' "$i" "$at" "$ended" "$at_end" "$(words_found "$body")" "$done_s" \
        "${body:0:160}"
    grep -a "Stowly" "$run/stowly.log" | grep -av "^QStandardPaths" | sed 's/^/    log: /' || true
done
