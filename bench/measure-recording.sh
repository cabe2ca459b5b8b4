# What the measurement scripts of recordings share: the sentence spoken, a folder of their own (`work`, which the
# script removes), a display of their own for the real stowly (no tray, so its panel opens at start), its store, and
# the recording's note. They read the script's `bin` and `kind`, and set `run`, `app`, `xpid`, `xdisplay`, `X` and `Y`;
# `others` lists the processes to end.

sentence="remember to call the dentist about the appointment on friday"
work=$(mktemp -d)
others=()

# The sentence said into the microphone, as $work/sentence.wav.
speak_sentence() { flite -voice rms -t "$sentence" -o "$work/sentence.wav"; }

# The folders of run $1 (the store, the data, the caches); sets run.
new_run() {
    run="$work/run$1"
    mkdir -p "$run/config" "$run/data" "$run/cache" "$run/runtime"
    chmod 700 "$run/runtime"
}

# Ends the processes started, the last first.
stop_others() {
    local i
    for ((i = ${#others[@]} - 1; i >= 0; i--)); do kill "${others[i]}" 2>/dev/null || true; done
    for pid in "${others[@]}"; do wait "$pid" 2>/dev/null || true; done
    others=()
}

# Starts a display server with a window manager; sets xpid and xdisplay.
start_display() {
    exec {dfd}<> <(:)
    Xvfb -displayfd "$dfd" -screen 0 1440x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xpid=$!
    xdisplay=""
    read -r -t 20 -u "$dfd" xdisplay || true
    exec {dfd}>&-
    [ -n "$xdisplay" ] || { echo "$(basename "$0"): Xvfb did not start" >&2; exit 1; }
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

# The notes of the run's kind of recording as stored (each note a value of its own, its JSON on one line): their
# bodies, one a line.
recording_bodies() {
    { sqlite3 "$run/config/Stowly/Stowly.sqlite3" \
        "SELECT CAST(value AS TEXT) FROM defaults WHERE key LIKE 'stowly.notes.v3.note.%'" 2>/dev/null || true; } |
        python3 -c '
import json, sys
kind = sys.argv[1]
for line in sys.stdin.read().splitlines():
    try:
        body = json.loads(line)["body"]
    except Exception:
        continue
    if body.startswith(kind + " \u2014 "):
        print(body.replace("\n", " "))' "$kind"
}

# The recording's note: its body (the first such note).
note_body() { recording_bodies | head -1; }

# Clicks the record menu and chooses the kind; the panel has opened at start (no tray on this display). Sets X and Y,
# the panel's place. Returns once the recording's note is stored.
start_recording() {
    local window="" w made
    made=$(recording_bodies | wc -l)
    for _ in $(seq 300); do
        for w in $(DISPLAY=$xdisplay xdotool search --onlyvisible --pid "$app" 2>/dev/null || true); do
            DISPLAY=$xdisplay xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 380x460 && window=$w
        done
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "$(basename "$0"): no panel" >&2; cat "$run/stowly.log" >&2; exit 1; }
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
        [ "$(recording_bodies | wc -l)" -gt "$made" ] && return
        sleep 0.1
    done
    echo "$(basename "$0"): the recording did not start" >&2
    cat "$run/stowly.log" >&2
    exit 1
}

# Clicks the Stop button, where the record menu was, and waits until the recording's words are on its note and
# nothing of it is left to complete.
stop_recording() {
    DISPLAY=$xdisplay xdotool mousemove $((X + 380 - 56)) $((Y + 61)) click 1
    for _ in $(seq 1200); do
        [ -z "$(stored stowly.notes.v3.recording)" ] && return
        sleep 0.1
    done
    echo "$(basename "$0"): the recording did not finish" >&2
    exit 1
}
