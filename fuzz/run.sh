#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while and sums up what each did.
#
#     fuzz/run.sh [-j JOBS] BUILD_DIR SECONDS [TARGET...]
#
# Each target starts from its seeds (written by the engine's own writers at build time), the
# kept regression inputs of tests/data/fuzz/<name>/ and what earlier runs found (the corpus
# in BUILD_DIR/fuzz-corpus/<name>/, which grows). JOBS targets run side by side (default 1).
#
# A finding does not end anything: each target fuzzes in libFuzzer's fork mode, which goes on
# after a crash, a leak, a timeout or running out of memory, so that one broken invariant hides
# neither a second fault of the same target nor the targets after it. Inputs that crash, hang,
# leak or break an invariant land in BUILD_DIR/fuzz-findings/<name>/; the end of the run lists
# every one found by this run with what it broke (found by running it again). Once the fault
# is mended, copy each into tests/data/fuzz/<name>/ so that `make test` replays it for good.
set -uo pipefail

jobs=1
if [ "${1:-}" = "-j" ]; then
  jobs=$2
  shift 2
fi
if [ $# -lt 2 ] || ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [-j JOBS] BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$program" _fuzz)"); done
fi

state=$(mktemp -d "${TMPDIR:-/tmp}/morvane-fuzz-run-XXXXXX")
trap 'rm -rf "$state"' EXIT
# Findings of this run are the files newer than this mark.
touch "$state/start"

# What the input at $2 breaks in the target $1: the broken invariant or the sanitizer's
# report, on one line.
finding_reason() {
  local program=$1 input=$2 output reason
  case "$(basename "$input")" in
    timeout-*) echo "a run longer than the time limit"; return ;;
    oom-*) echo "more memory than the limit"; return ;;
    slow-unit-*) echo "a slow run"; return ;;
  esac
  output=$(cd "$build" && ALSOFT_DRIVERS=null timeout 120 "$program" -rss_limit_mb=2560 -malloc_limit_mb=2048 \
           "$input" 2>&1)
  reason=$(grep -m1 -o 'invariant broken at .*' <<<"$output")
  if [ -n "$reason" ]; then
    reason="$reason: $(grep -m1 -A1 '==fuzz== invariant broken' <<<"$output" | tail -1 | sed 's/^==fuzz== //')"
  else
    reason=$(grep -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|^SUMMARY:' <<<"$output")
  fi
  echo "${reason:-does not fail when run again}" | cut -c1-300
}

# Fuzzes the target $1; its summary line goes to $state/$1.line.
fuzz_target() {
  local name=$1
  local program="$build/fuzz/${name}_fuzz"
  local corpus="$build/fuzz-corpus/$name"
  local findings="$build/fuzz-findings/$name"
  local log="$build/fuzz-logs/$name.log"
  # Each process of the target makes its scratch folder here: a crashed process leaves its
  # own behind, and the folder goes with the target's end.
  local scratch="$build/fuzz-tmp/$name"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")" "$scratch"
  local inputs=("$corpus")
  local extra
  for extra in "$build/fuzz-seeds/$name" "$source_dir/tests/data/fuzz/$name"; do
    [ -d "$extra" ] && inputs+=("$extra")
  done
  echo "== $name: ${seconds}s"
  # Reports the engine makes go to stderr as message boxes: closed (-close_fd_mask=2) so
  # that only the fuzzer's own lines and sanitizer reports remain.
  (cd "$build" && TMPDIR="$scratch" ALSOFT_DRIVERS=null "$program" -fork=1 -ignore_crashes=1 -ignore_ooms=1 \
      -ignore_timeouts=1 -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=2048 \
      -max_len=262144 -print_funcs=0 -close_fd_mask=2 -artifact_prefix="$findings/" "${inputs[@]}") > "$log" 2>&1
  local status=$?
  rm -rf "$scratch"
  # The fork mode's progress lines: "#<runs>: cov: <n> ft: ... oom/timeout/crash: a/b/c ...".
  local last runs cov
  last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*')
  local units new
  units=$(ls "$corpus" | wc -l)
  new=$(find "$findings" -type f -newer "$state/start" | wc -l)
  local input
  while IFS= read -r input; do
    printf '%s\t%s\t%s\n' "$name" "$input" "$(finding_reason "$program" "$input")" >> "$state/$name.findings"
  done < <(find "$findings" -type f -newer "$state/start" | sort | head -20)
  if [ "$new" -gt 20 ]; then
    printf '%s\t%s\t%s\n' "$name" "$findings/" "$((new - 20)) more, not run again" >> "$state/$name.findings"
  fi
  if [ $status -ne 0 ] && [ "$new" -eq 0 ]; then
    printf '%s\t%s\t%s\n' "$name" "$log" "the fuzzer ended with exit $status" >> "$state/$name.findings"
  fi
  local line
  line=$(printf '%-24s %12s executions  coverage %6s  corpus %6s  findings %4s  exit %s' \
         "$name" "${runs:-?}" "${cov:-?}" "$units" "$new" "$status")
  echo "$line"
  echo "$line" > "$state/$name.line"
  [ "$new" -gt 0 ] || [ $status -ne 0 ] && touch "$state/failed"
}

for name in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/${name}_fuzz" ]; then
    echo "no fuzz target $name in $build/fuzz" >&2
    touch "$state/failed"
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  fuzz_target "$name" &
done
wait

echo
echo "Fuzzing summary (${seconds}s per target, $jobs side by side; logs in $build/fuzz-logs):"
for name in "${targets[@]}"; do
  [ -f "$state/$name.line" ] && cat "$state/$name.line"
done
if [ -e "$state/failed" ]; then
  echo
  echo "Findings of this run (target, input, what it breaks):"
  for name in "${targets[@]}"; do
    [ -f "$state/$name.findings" ] && cat "$state/$name.findings"
  done
  echo "Reproduce with <target>_fuzz <file>, or fuzz_replay <target> <file> in the test build."
  exit 1
fi
