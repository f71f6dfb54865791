#!/bin/sh
# CPU seconds of both converters over the models of frame scripts that many materials share
# (bench/script_logs.sh), for each folder of converters given, side by side:
#   bench/shared_frames_table.sh [--ir] PROGRAMS...
# Each PROGRAMS folder holds Morvane and Morvane-legacy. Each model is written once into a
# folder made here, each run reads it from a folder of its own beside what its converter needs
# (shaders/ for Morvane, share/ for Morvane-legacy, and hull.tga), as
#   LP_NUM_THREADS=0 /usr/bin/time -f '%U %S' PROGRAMS/Morvane tt m.txt out.txt
# Every run must end 0, and a converter's output must be the same byte for byte under every
# PROGRAMS; the script ends 1 when one is not. Each run is printed to stderr as it ends (CPU and
# wall seconds, peak memory), then the table of CPU seconds (user + system) and peak memory
# (maximum resident set, MB) to stdout.
# --ir also counts the instructions of each run (valgrind --tool=callgrind, some 50 times the
# CPU time): only of runs that took at most IR_CPU CPU-s (default 2), "-" for the others.
# MODELS picks the rows whose names begin with one of its words (default all); CONVERTERS the
# converters (default "Morvane Morvane-legacy"). For instance
#   bench/shared_frames_table.sh /work/heads/acc2ca8 /work/heads/574697e build/release
#   MODELS="pairs chain" CONVERTERS=Morvane bench/shared_frames_table.sh --ir old build/release
set -eu
ir=false
if [ "${1:-}" = "--ir" ]; then
    ir=true
    shift
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--ir] PROGRAMS..." >&2
    exit 2
fi
bench=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$bench/../examples" && pwd)
converters=${CONVERTERS:-"Morvane Morvane-legacy"}
heads=0
for programs in "$@"; do
    heads=$((heads + 1))
    for converter in $converters; do
        if [ ! -x "$programs/$converter" ]; then
            echo "$0: no $programs/$converter" >&2
            exit 2
        fi
    done
    eval "head$heads=\$(cd \"\$programs\" && pwd)"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The rows: NAME KIND MATERIALS FRAMES [VARIABLE=VALUE for the generator].
rows='pairs-16k pairs 9816 16384
pairs-32k pairs 9816 32768
pairsturn pairsturn 9816 32768
pairsown-32k pairsown 9998 32768
covering-8k covering 8192 8192
covering-64k covering 9998 65536
ownsteps-8k ownsteps 8192 8192
ownsteps-32k ownsteps 9998 32768
halves-first halves 8192 8192 HALVES=first
halves-turn halves 8192 8192
halveslengths-turn halveslengths 9998 8192
halveslengths-first halveslengths 9998 8192 HALVES=first
halveslengths-64k halveslengths 9998 65536
chain chain 8192 8192
casechain-2 casechain 2 65536
casechain-9998 casechain 9998 65536'

picked() {
    [ -z "${MODELS:-}" ] && return 0
    for word in $MODELS; do
        case $1 in "$word"*) return 0 ;; esac
    done
    return 1
}

printf '%s\n' "$rows" | while read -r name kind materials frames setting; do
    picked "$name" || continue
    rm -rf "$work/model"
    mkdir "$work/model"
    env ${setting:+"$setting"} "$bench/script_logs.sh" "$kind" "$materials" "$frames" "$work/model/m.txt"
    megabytes=$(du -cb "$work/model" | awk 'END { printf "%.1f", $1 / 1048576 }')
    for converter in $converters; do
        printf '%s\t%s\t%s\t%s\t%s MB' "$name" "$converter" "$materials" "$frames" "$megabytes" >> "$work/table"
        head=1
        while [ "$head" -le "$heads" ]; do
            eval "programs=\$head$head"
            run="$work/run"
            rm -rf "$run"
            mkdir "$run"
            ln "$work/model"/* "$run/"
            cp "$examples/hull.tga" "$run/"
            if [ "$converter" = Morvane-legacy ]; then
                cp -r "$examples/legacy/share" "$run/"
            else
                cp -r "$examples/shaders" "$run/"
            fi
            set +e
            (cd "$run" && LP_NUM_THREADS=0 /usr/bin/time -o time -f '%U %S %e %M' "$programs/$converter" tt m.txt out.txt) \
                > "$work/log" 2>&1
            code=$?
            set -e
            cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$run/time")
            wall=$(awk '{ print $3 }' "$run/time")
            peak=$(awk '{ printf "%.0f", $4 / 1024 }' "$run/time")
            outcome=""
            if [ "$code" -ne 0 ]; then
                outcome="ended $code"
                tail -5 "$work/log" >&2
            elif [ "$head" -eq 1 ]; then
                mv "$run/out.txt" "$work/first.out"
            elif ! cmp -s "$run/out.txt" "$work/first.out"; then
                outcome="output differs from $head1's"
            fi
            count=""
            if $ir && [ -z "$outcome" ]; then
                if awk -v cpu="$cpu" -v most="${IR_CPU:-2}" 'BEGIN { exit !(cpu <= most) }'; then
                    count=$( (cd "$run" && LP_NUM_THREADS=0 valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                        "$programs/$converter" tt m.txt ir.txt 2>&1 >/dev/null) |
                        awk '/Collected :/ { printf "%.2fG", $NF / 1e9 }')
                fi
                count=" ${count:--}"
            fi
            echo "$name $materials $frames ($megabytes MB) $converter $programs: $cpu CPU-s, $wall s, $peak MB${outcome:+, $outcome}${count:+, Ir$count}" >&2
            if [ -n "$outcome" ]; then
                printf '\t%s' "FAILED" >> "$work/table"
                echo 1 > "$work/failed"
            else
                printf '\t%s %sM%s' "$cpu" "$peak" "$count" >> "$work/table"
            fi
            head=$((head + 1))
        done
        printf '\n' >> "$work/table"
    done
done

{
    printf 'model\tconverter\tN\tF\tsize'
    for programs in "$@"; do printf '\t%s' "$programs"; done
    printf '\n'
    cat "$work/table" 2>/dev/null || true
} | column -t -s "$(printf '\t')"
[ -e "$work/failed" ] && exit 1
exit 0
