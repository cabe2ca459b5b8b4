#!/usr/bin/env bash
# What a voice note or a meeting holds in memory in the real program: stowly on a display of its own (beside the
# private desktop's, whose sound server it uses), a 3.9 s sentence said again and again into the microphone (and, for
# a meeting, played on the speakers too) for `speech` seconds, then the Stop button.
#
#   scripts/with-desktop bash bench/measure_recording_memory.sh path/to/stowly "Voice Note"|Meeting [speech=120] [runs=1]
#
# Prints, per run, resident memory in MB as the kernel counts it (VmRSS, sampled every 0.1 s):
#   idle     10 s after a first recording of 3 s of silence was stored: the model loaded, as once a recording was made;
#   peak     the highest from the start of the measured recording until its words are stored;
#   after    10 s after they are stored;
# each of the last two also less "idle", and the words stored on the note.
set -euo pipefail

bin=$(realpath "$1")
kind=$2
speech=${3:-120}
runs=${4:-1}

source "$(dirname "$0")/measure-recording.sh"

sampler=""
cleanup() {
    [ -z "$sampler" ] || kill "$sampler" 2>/dev/null || true
    stop_others
    rm -rf "$work"
}
trap cleanup EXIT

speak_sentence

rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$app/status"; }

printf '%-4s %-7s %-7s %-7s %-10s %-11s %s\n' run load idle peak peak-idle after-idle words
for i in $(seq "$runs"); do
    new_run "$i"
    start_display
    start_stowly
    others+=("$app")

    # The model loaded by a first recording, of silence.
    start_recording
    sleep 3
    stop_recording
    sleep 10
    idle=$(rss_mb)

    : >"$run/rss"
    (while :; do
        echo "$(rss_mb 2>/dev/null || true)" >>"$run/rss"
        sleep 0.1
    done) &
    sampler=$!
    start_recording
    sleep 1
    end=$((SECONDS + speech))
    while [ $SECONDS -lt $end ]; do
        if [ "$kind" = Meeting ]; then
            paplay -d micfeed "$work/sentence.wav" &
            mic=$!
            paplay -d speakers "$work/sentence.wav"
            wait "$mic"
        else
            paplay -d micfeed "$work/sentence.wav"
        fi
    done
    at=$(cut -d' ' -f1 /proc/loadavg)
    stop_recording
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    sampler=""
    peak=$(sort -n "$run/rss" | tail -1)
    sleep 10
    after=$(rss_mb)
    words=$(recording_bodies | awk '{ print NF }' | sort -n | tail -1)
    printf '%-4s %-7s %-7s %-7s %-10s %-11s %s\n' "$i" "$at" "$idle" "$peak" \
        "$(python3 -c "print(f'{$peak - $idle:.1f}')")" "$(python3 -c "print(f'{$after - $idle:.1f}')")" "$words"
    stop_others
done
