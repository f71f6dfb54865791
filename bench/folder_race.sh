#!/bin/sh
# Another program changes a batch's folder while the converter works in it, and this counts
# the batches whose lines did not see the change:
#   bench/folder_race.sh PROGRAM RUNS [MODULE]
# Each run is a fresh folder holding tiny.txt, a model that names the texture CAND.TGA, and that
# texture's two spellings Cand.tga (which wins while it is there) and cand.tga, and one batch:
#   1. tt tiny.txt o1.txt       reads the folder (o1.txt is missing), renames o1.txt into it
#   2. tt big.txt o2.txt        a longer line: the other program is done before line 3
#   3. tt textured.txt o3.txt   must load cand.tga: no warning
#   4. tt TWIN.TXT o4.txt       must find twin.txt
#   5. tt tiny.txt OUT.TXT      must replace out.txt, leaving no OUT.TXT beside it
# The other program (a small C program built here) waits on the folder's inotify events for
# o1.txt's rename and at once makes twin.txt and out.txt (links to tiny.txt) and removes
# Cand.tga. Both are pinned to CPU 0 (taskset). Woken by the rename, the other program runs
# before the converter's next step only when the scheduler hands it the CPU at once:
# RACER_PRIORITY=N runs it at real-time priority N (chrt -f, as root), so that it does each
# time. With MODULE
# (the test build's tests/libfolder_changes.so) the changes are made by that module, preloaded
# into the converter, right after its first rename: the same moment, every time (it makes no
# out.txt: the check of line 5 holds by itself there).
# Prints the count of batches with a wrong outcome (a line failing, the texture not loaded,
# OUT.TXT beside out.txt), and of those where the other program came too late to count.
#   bench/folder_race.sh build/release/Morvane 64
#   RACER_PRIORITY=1 bench/folder_race.sh build/release/Morvane 64
#   bench/folder_race.sh build/release/Morvane-legacy 64 build/test/tests/libfolder_changes.so
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 PROGRAM RUNS [MODULE]" >&2
    exit 1
fi
program=$(realpath "$1")
runs=$2
module=${3:+$(realpath "$3")}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/folder_race.XXXXXX)
trap 'rm -rf "$work"' EXIT

cat > "$work/racer.c" <<'EOF'
/* Waits for o1.txt to be renamed into the current folder, then changes the folder. */
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>
int main(void) {
    int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0 || inotify_add_watch(fd, ".", IN_MOVED_TO) < 0) return 1;
    FILE* ready = fopen("racer.ready", "w");
    if (ready == NULL) return 1;
    fclose(ready);
    char buffer[4096] __attribute__((aligned(8)));
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return 1;
        for (char* at = buffer; at < buffer + got;) {
            struct inotify_event* event = (struct inotify_event*)at;
            if (event->len > 0 && strcmp(event->name, "o1.txt") == 0) {
                link("tiny.txt", "twin.txt");
                link("tiny.txt", "out.txt");
                unlink("Cand.tga");
                FILE* done = fopen("racer.done", "w");
                if (done != NULL) fclose(done);
                return 0;
            }
            at += sizeof *event + event->len;
        }
    }
}
EOF
cc -O2 -o "$work/racer" "$work/racer.c"

model() {  # NAME MESHES MATERIAL: mesh i uses material i; material 0 holds MATERIAL
    awk -v name="$1" -v n="$2" -v first="$3" -f "$here/one_triangle_meshes.awk" -f /dev/stdin <<'EOF'
BEGIN {
    printf "#!TXT#MODEL#\r\nMODEL \"%s\"\r\nMATERIAL_LIST\r\n", name
    for (i = 0; i < n; ++i) printf "MATERIAL %d \"m%d\"\r\n%sEND_OF_MATERIAL\r\n", i, i, i == 0 ? first : ""
    one_triangle_meshes(n)
}
EOF
}
mkdir "$work/base"
model tiny 1 "" > "$work/base/tiny.txt"
model big 3000 "" > "$work/base/big.txt"
model textured 1 'TEXTURE 0\r\nFILE_NAME "CAND.TGA"\r\nEND_OF_TEXTURE\r\n' > "$work/base/textured.txt"
printf '\000\000\002\000\000\000\000\000\000\000\000\000\001\000\001\000\030\000\377\000\000' > "$work/base/Cand.tga"
cp "$work/base/Cand.tga" "$work/base/cand.tga"
printf 'tt tiny.txt o1.txt\r\ntt big.txt o2.txt\r\ntt textured.txt o3.txt\r\ntt TWIN.TXT o4.txt\r\ntt tiny.txt OUT.TXT\r\n' \
    > "$work/base/list.txt"
"$program" tt "$work/base/tiny.txt" "$work/check.txt" > /dev/null 2>&1 ||
    { echo "$program cannot convert the model" >&2; exit 1; }

wrong=0
late=0
run=0
while [ "$run" -lt "$runs" ]; do
    run=$((run + 1))
    dir="$work/run$run"
    cp -r "$work/base" "$dir"
    cd "$dir"
    if [ -n "$module" ]; then
        status=0
        MORVANE_LINK_AFTER_RENAME="$dir/tiny.txt:$dir/twin.txt" MORVANE_REMOVE_AFTER_RENAME="$dir/Cand.tga" \
            LD_PRELOAD="$module" taskset -c 0 "$program" batchfile list.txt > out.log 2>&1 || status=$?
        touch racer.done
    else
        ${RACER_PRIORITY:+chrt -f "$RACER_PRIORITY"} taskset -c 0 "$work/racer" &
        racer=$!
        while [ ! -e racer.ready ]; do sleep 0.01; done
        status=0
        taskset -c 0 "$program" batchfile list.txt > out.log 2>&1 || status=$?
        wait "$racer" || true
    fi
    reason=""
    [ "$status" -eq 0 ] || reason="$reason exit $status;"
    grep -q "can't be loaded" out.log && reason="$reason texture not loaded;"
    [ -e OUT.TXT ] && [ -e out.txt ] && reason="$reason OUT.TXT beside out.txt;"
    if [ -n "$reason" ]; then
        if [ -z "$module" ] && { [ ! -e racer.done ] || [ racer.done -nt o2.txt ]; }; then
            late=$((late + 1))
        else
            wrong=$((wrong + 1))
            echo "run $run:$reason"
        fi
    fi
    cd "$work"
    rm -rf "$dir"
done
echo "$(basename "$program")${module:+ (preloaded module)}: $wrong of $runs batches wrong, $late with the change too late to count"
