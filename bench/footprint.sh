#!/bin/sh
# footprint.sh BIN_DIR [SECONDS]: runs the engine with the first-run layout
# under a private Xvfb and reports what it costs: CPU time per second of
# running (in % of one core) and proportional set size (PSS) at the start
# and end of the measured span. Settings go to a private folder.
set -eu
bin="$(cd "$1" && pwd)"
seconds="${2:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d /tmp/sorvane-footprint-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

exec "$here/../tools/with-xvfb" sh -c '
    bin=$1; seconds=$2; scratch=$3
    export XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" XDG_DATA_HOME="$scratch/data"
    "$bin/sorvaned" 2>/dev/null &
    pid=$!
    sleep 5   # start-up is not part of the steady state
    # Run time in nanoseconds of every thread (schedstat is exact; the tick
    # counts of stat over-charge a program that wakes with the timer tick).
    runtime() { cat /proc/$pid/task/*/schedstat | awk "{ s += \$1 } END { printf \"%.0f\", s }"; }
    pss() { awk "/^Pss:/ { print \$2 }" /proc/$pid/smaps_rollup; }
    t0=$(runtime); p0=$(pss); s0=$(date +%s.%N)
    sleep "$seconds"
    t1=$(runtime); p1=$(pss); s1=$(date +%s.%N)
    kill -TERM $pid; wait $pid || true
    awk -v t0=$t0 -v t1=$t1 -v s0=$s0 -v s1=$s1 -v p0=$p0 -v p1=$p1 "BEGIN {
        printf \"cpu: %.3f %% of one core over %.0f s\n\", (t1 - t0) / 1e9 / (s1 - s0) * 100, s1 - s0;
        printf \"pss: %.1f MiB at start, %.1f MiB at end\n\", p0 / 1024, p1 / 1024 }"
' footprint "$bin" "$seconds" "$scratch"
