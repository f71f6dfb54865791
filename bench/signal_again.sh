#!/bin/bash
# An end signal that comes again while the converter handles the first one: counts the runs
# that leave the temporary output (out.bin.<pid>.tmp) behind, or end otherwise than by the first
# signal. Both converters, each from a scratch copy of its example's folder, converting (tb) a
# generated model of 1,000,000 vertices into an existing output:
#   - the same signal sent twice as soon as the temporary output exists (two kills in a row),
#     for SIGTERM, SIGINT, SIGHUP, SIGUSR1 and SIGRTMIN+3, RUNS runs each;
#   - SIGRTMIN+3 sent twice back to back (one kill of the process named twice), 2 x RUNS runs;
#   - staged with the tests' preloaded library (MODULE, a build of
#     tests/support/ExhaustedWhileWriting.cpp; skipped when missing), a model of 8,000 vertices:
#     an end taken on another thread waits for the rename under way, and meanwhile the renaming
#     thread takes SIGTERM again, or SIGUSR1, or the waiting thread takes SIGINT; RUNS runs each.
# Each line gives the runs, those ended by the first signal with no temporary output left (all
# of them, when every end removes it), and those that left it.
#   bench/signal_again.sh [BUILD [RUNS [MODULE]]]
# BUILD holds Morvane and Morvane-legacy (default build/release), RUNS defaults to 10, MODULE to
# build/test/tests/libexhausted_while_writing.so. E.g., before and after a change:
#   bench/signal_again.sh /path/to/old/build/release 10
#   bench/signal_again.sh build/release 10
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/release}" && pwd)
runs=${2:-10}
module=${3:-$top/build/test/tests/libexhausted_while_writing.so}
export ALSOFT_DRIVERS=null MORVANE_ASSERT=ignore LP_NUM_THREADS=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A text model of one mesh of N vertices.
model() {
    awk -v n="$1" 'BEGIN {
        printf "#!TXT#MODEL#\r\nMODEL \"big\"\r\nMATERIAL_LIST\r\nEND_OF_MATERIAL_LIST\r\n"
        printf "MESH \"m\"\r\nFIXED_VERTEX_ATTRIBS 7 3 0 0 0 0 0 0\r\nVERTS %d\r\n", n
        for (i = 0; i < n; ++i) printf "%d 0.5 -1\r\n", i % 1000
        printf "GENERIC_ATTRIBS\r\nGENERIC_ATTRIBS_END\r\nPRIMITIVE_GEOMETRY_GROUPS 1\r\n"
        printf "GROUP 0 TYPE_LIST\r\nCOUNT 3\r\n0 1 2\r\nEND_OF_GROUP 0\r\nEND_OF_MESH \"m\"\r\nEND_OF_MODEL\r\n"
    }'
}

cp -r "$top/examples" "$work/current"
cp -r "$top/examples/legacy" "$work/older"
model 1000000 > "$work/current/big.txt"
cp "$work/current/big.txt" "$work/older/big.txt"
model 8000 > "$work/current/small.txt"
cp "$work/current/small.txt" "$work/older/small.txt"

signal_number() { kill -l "$1"; }

# One run of program in folder over input, with the signal sent as `how` says (twice: two kills
# as soon as the temporary output exists; pair: one kill naming the process twice; staged: the
# preloaded library sends them as `signal`, its WHILE_WRITING, says). Prints "<exit status>
# <1 if the temporary output was left>".
run_once() {
    local folder=$1 program=$2 input=$3 how=$4 signal=$5
    cd "$folder" || exit 1
    rm -f out.bin.*.tmp
    echo "an earlier output" > out.bin
    # A job the script starts in the background would ignore SIGINT and SIGQUIT (as a shell
    # without job control starts it): the converter starts with their default action.
    if [ "$how" = staged ]; then
        env --default-signal=INT,QUIT LD_PRELOAD="$module" WHILE_WRITING="$signal" \
            "$program" tb "$input" out.bin > /dev/null 2>&1 &
    else
        env --default-signal=INT,QUIT "$program" tb "$input" out.bin > /dev/null 2>&1 &
    fi
    local pid=$!
    if [ "$how" != staged ]; then
        while [ ! -e "out.bin.$pid.tmp" ] && kill -0 "$pid" 2> /dev/null; do :; done
        if [ "$how" = twice ]; then
            kill -s "$signal" "$pid" 2> /dev/null
            kill -s "$signal" "$pid" 2> /dev/null
        else
            kill -s "$signal" "$pid" "$pid" 2> /dev/null
        fi
    fi
    wait "$pid"
    local status=$?
    local left=0
    [ -e "out.bin.$pid.tmp" ] && left=1
    rm -f out.bin.*.tmp
    echo "$status $left"
}

# Runs a case `count` times and prints its line.
run_case() {
    local name=$1 folder=$2 program=$3 input=$4 how=$5 signal=$6 first=$7 count=$8
    local clean=0 leftBehind=0 other=0
    for _ in $(seq "$count"); do
        read -r status left < <(run_once "$folder" "$program" "$input" "$how" "$signal")
        if [ "$left" = 1 ]; then
            leftBehind=$((leftBehind + 1))
        elif [ "$status" = $((128 + first)) ]; then
            clean=$((clean + 1))
        else
            other=$((other + 1))
        fi
    done
    printf '%-15s %-62s %3d runs: %3d ended by it, none left; %3d left the .tmp; %3d ended otherwise\n' \
        "$(basename "$program")" "$name" "$count" "$clean" "$leftBehind" "$other"
}

for converter in current older; do
    folder=$work/$converter
    program=$build/Morvane
    [ "$converter" = older ] && program=$build/Morvane-legacy
    for signal in TERM INT HUP USR1 RTMIN+3; do
        run_case "SIG$signal twice as the .tmp appears" "$folder" "$program" big.txt twice "$signal" \
            "$(signal_number "$signal")" "$runs"
    done
    run_case "SIGRTMIN+3 twice back to back" "$folder" "$program" big.txt pair RTMIN+3 \
        "$(signal_number RTMIN+3)" $((2 * runs))
    if [ -f "$module" ]; then
        for staged in "signal 15 at rename in a thread, again 15 on the renaming thread" \
                      "signal 15 at rename in a thread, again 10 on the renaming thread" \
                      "signal 15 at rename in a thread, again 2"; do
            run_case "$staged" "$folder" "$program" small.txt staged "$staged" 15 "$runs"
        done
    fi
done
