# Helpers of the measurement scripts that start the real stowly; each reads the script's `app` (its process id).

# However the script ends: the processes whose ids the named variables hold (those that are set) are killed, then
# stowly (`app`) is ended and waited for, and the script's temporary folder (`work`) is removed.
#
#   end_at_exit writer tracer
end_at_exit() {
    exit_kills="$*"
    trap ended EXIT
}
ended() {
    local name
    for name in ${exit_kills:-}; do
        [ -n "${!name:-}" ] && kill "${!name}" 2>/dev/null || true
    done
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${app:-}" ] && wait "$app" 2>/dev/null || true
    [ -n "${work:-}" ] && rm -rf "$work"
}

now_ms() { date +%s%3N; }
report() { printf '%-30s %s\n' "$1" "$2"; }

# The status item's small embedded window, as "W H X Y"; nothing while it is not there.
icon_geometry() {
    xwininfo -root -tree 2>/dev/null | grep -a '("stowly" "Stowly")' | grep -aE ' [0-9]{1,2}x[0-9]{1,2}\+' |
        head -1 | sed -E 's/.* ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\1 \2 \3 \4/' || true
}
ticks() { sed -E 's/^.*\) //' "/proc/$app/stat" | awk '{ print $12 + $13 }'; }
status_mb() { awk -v key="$1:" '$1 == key { printf "%.1f", $2 / 1024 }' "/proc/$app/status"; }

# Waits until stowly used no CPU over a whole second; the time it took, in ms, less that second.
wait_quiet() {
    local begin last current still=0
    begin=$(now_ms)
    last=$(ticks)
    for _ in $(seq 1200); do
        sleep 0.5
        current=$(ticks)
        if [ "$current" -eq "$last" ]; then
            still=$((still + 1))
            [ "$still" -ge 2 ] && break
        else
            still=0
        fi
        last=$current
    done
    echo $(($(now_ms) - begin - 1000))
}
