# Sourced by the measurement scripts: finds the running stowly's tray icon, clicks it, and waits for its panel.
#
#   find_tray_icon NAME LOG   sets ix iy iw ih, the icon's place and size; NAME is the script's name for its message,
#                             LOG the file whose content is shown when no icon appears
#   click_icon                a left click on the icon
#   open_panel NAME           clicks the icon and waits until the panel shows; sets panel, its window

find_tray_icon() {
    # The tray icon is the program's small embedded window.
    local icon=""
    for _ in $(seq 100); do
        icon=$(xwininfo -root -tree 2>/dev/null | grep -a '("stowly" "Stowly")' | grep -aE ' [0-9]{1,2}x[0-9]{1,2}\+' |
            head -1 || true)
        [ -n "$icon" ] && break
        sleep 0.1
    done
    [ -n "$icon" ] || { echo "$1: the tray icon did not appear" >&2; cat "$2" >&2; exit 1; }
    read -r iw ih ix iy < <(echo "$icon" |
        sed -E 's/.* ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\1 \2 \3 \4/')
}

click_icon() { xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 1; }

open_panel() {
    click_icon
    panel=""
    for _ in $(seq 50); do
        panel=$(xdotool search --onlyvisible --name '^Stowly$' 2>/dev/null | head -1 || true)
        [ -n "$panel" ] && break
        sleep 0.1
    done
    [ -n "$panel" ] || { echo "$1: the panel did not open" >&2; exit 1; }
}
