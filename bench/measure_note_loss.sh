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
source "$(dirname "$0")/measure-recording.sh"

busy=()
stop_busy() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy=()
}
cleanup() {
    stop_busy
    stop_others
    rm -rf "$work"
}
trap cleanup EXIT

speak_sentence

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
    new_run "$i"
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
