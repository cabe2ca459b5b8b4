#!/usr/bin/env bash
# Makes copies of a speech corpus (16 kHz WAV files and refs.tsv) as other channels and conditions would bring it,
# so that bench_speech_accuracy can be run on kinds of audio the corpus lacks:
#   tel       telephone band: down to 8 kHz and back to 16 kHz, as a call or an 8 kHz recording reaches us
#   band      300-3,400 Hz at 16 kHz
#   am        an AM-radio-like band (150-4,500 Hz) with its dynamics compressed
#   pink15    pink noise mixed in at 15 dB signal-to-noise (over each file's whole level)
#   pink5     the same at 5 dB
#   room      a room's reverberation
#   quiet     speech 20 dB quieter
#   clipped   speech raised 6 dB past its peak, so its loudest parts are clipped
#
#   bench/speech_kinds.sh [--corpus=DIR] [--out=DIR] [--force] [KIND...]
#
# DIR defaults: the corpus ../shared/speech-dev beside the repository (or its main worktree; STOWLY_SPEECH_CORPUS); the copies go to
# ${XDG_CACHE_HOME:-~/.cache}/stowly/speech-kinds/KIND, outside the repository. A copy is made again only when it is
# missing, older than its source, or --force is given; every run gives the same samples (sox's fixed random seed).
# Prints each copy's folder, e.g. for: for d in $(bench/speech_kinds.sh); do bench_speech_accuracy "$d"; done
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${STOWLY_SPEECH_CORPUS:-$here/../shared/speech-dev}
# A worktree of the repository finds the corpus beside the main one.
if [ -z "${STOWLY_SPEECH_CORPUS:-}" ] && [ ! -d "$corpus" ]; then
    common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    [ -z "$common" ] || corpus=$(dirname "$common")/../shared/speech-dev
fi
out=${XDG_CACHE_HOME:-$HOME/.cache}/stowly/speech-kinds
force=0
kinds=()
for arg in "$@"; do
    case $arg in
    --corpus=*) corpus=${arg#--corpus=} ;;
    --out=*) out=${arg#--out=} ;;
    --force) force=1 ;;
    --*)
        echo "unknown option $arg" >&2
        exit 2
        ;;
    *) kinds+=("$arg") ;;
    esac
done
all=(tel band am pink15 pink5 room quiet clipped)
[ ${#kinds[@]} -gt 0 ] || kinds=("${all[@]}")

command -v sox >/dev/null || {
    echo "sox is not installed (apt-get install sox)" >&2
    exit 1
}
[ -f "$corpus/refs.tsv" ] || {
    echo "no refs.tsv in $corpus" >&2
    exit 1
}

# -R: the same random numbers (noise, dither) on every run; output 16 kHz mono 16-bit like the corpus.
sx() { sox -R -V1 "$@"; }
outfmt=(-r 16000 -c 1 -b 16)

# The RMS level of a file, as a plain number.
rms() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'; }

# Mixes pink noise into $1 at $3 dB below the file's level, into $2.
noisy() {
    local in=$1 to=$2 snr=$3 tmp length speech noise gain
    tmp=$(mktemp --suffix=.wav)
    length=$(soxi -D "$in")
    sx -n -r 16000 -c 1 -b 16 "$tmp" synth "$length" pinknoise vol 0.5
    speech=$(rms "$in")
    noise=$(rms "$tmp")
    gain=$(awk -v s="$speech" -v n="$noise" -v snr="$snr" 'BEGIN { printf "%.4f", 20 * log(s / n) / log(10) - snr }')
    sx -m -v 1 "$in" -v "$(awk -v g="$gain" 'BEGIN { printf "%.6f", exp(g * log(10) / 20) }')" "$tmp" "${outfmt[@]}" "$to"
    rm -f "$tmp"
}

make_one() {
    local kind=$1 in=$2 to=$3
    case $kind in
    tel) sx "$in" "${outfmt[@]}" "$to" rate -v 8000 rate -v 16000 ;;
    band) sx "$in" "${outfmt[@]}" "$to" sinc 300-3400 ;;
    # The band of a medium-wave broadcast, then a broadcaster's compressor (quick attack, slow release, low levels
    # raised), brought back to the peak level it had.
    am) sx "$in" "${outfmt[@]}" "$to" sinc 150-4500 compand 0.01,0.3 6:-70,-60,-40,-20,-20,-10,0,-6 -3 -90 0.1 norm -1 ;;
    pink15) noisy "$in" "$to" 15 ;;
    pink5) noisy "$in" "$to" 5 ;;
    # A medium room: reverberance 50 %, a 60 % damping of highs, room scale 70 %, 10 ms before the first reflection.
    room) sx "$in" "${outfmt[@]}" "$to" reverb 50 60 70 100 10 ;;
    quiet) sx "$in" "${outfmt[@]}" "$to" gain -20 ;;
    # Peak at full scale, then 6 dB more: what lies above half the peak is clipped.
    clipped) sx "$in" "${outfmt[@]}" "$to" norm 0 gain 6 2>/dev/null ;;
    *)
        echo "unknown kind $kind (kinds: ${all[*]})" >&2
        return 2
        ;;
    esac
}

for kind in "${kinds[@]}"; do
    dir=$out/$kind
    mkdir -p "$dir"
    while IFS=$'\t' read -r file _; do
        [ -n "$file" ] || continue
        src=$corpus/$file
        dst=$dir/$file
        if [ $force = 1 ] || [ ! -f "$dst" ] || [ "$src" -nt "$dst" ]; then
            make_one "$kind" "$src" "$dst.tmp.wav"
            mv "$dst.tmp.wav" "$dst"
        fi
    done <"$corpus/refs.tsv"
    cp "$corpus/refs.tsv" "$dir/refs.tsv"
    echo "$dir"
done
