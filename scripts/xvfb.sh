# Sourced by the scripts that run a test on a display of its own: start_xvfb LOG starts a fresh Xvfb, writing its
# output to LOG, and sets `display` (its number) and `xvfb` (its process id); it returns non-zero, with `display`
# empty, when no Xvfb came up.
#
# Xvfb picks a free display number itself and writes it to the descriptor -displayfd names. Once, with two suites'
# displays starting side by side on two busy cores, one never wrote it in 20 s and stayed alive: each attempt has
# 10 s, and one that gives no number makes way for another.
start_xvfb() {
    local log=$1 attempt fd
    display=""
    for attempt in 1 2 3; do
        exec {fd}<> <(:)
        Xvfb -displayfd "$fd" -screen 0 1366x768x24 -nolisten tcp >>"$log" 2>&1 &
        xvfb=$!
        for _ in $(seq 100); do
            if read -r -t 0.1 -u "$fd" display && [ -n "$display" ]; then
                break
            fi
            kill -0 "$xvfb" 2>/dev/null || break
        done
        exec {fd}<&-
        [ -n "$display" ] && return 0
        echo "Xvfb gave no display (attempt $attempt)" >>"$log"
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    done
    return 1
}
