#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while and sums up what each did.
#
#     fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
#
# Each target starts from its seeds (written by the engine's own writers at build time), the
# kept regression inputs of tests/data/fuzz/<name>/ and what earlier runs found (the corpus
# in BUILD_DIR/fuzz-corpus/<name>/, which grows). Inputs that crash, hang, leak or break an
# invariant land in BUILD_DIR/fuzz-findings/<name>/; once the fault is mended, copy each into
# tests/data/fuzz/<name>/ so that `make test` replays it for good.
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$program" _fuzz)"); done
fi

summary=()
found=0
for name in "${targets[@]}"; do
  program="$build/fuzz/${name}_fuzz"
  corpus="$build/fuzz-corpus/$name"
  findings="$build/fuzz-findings/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  inputs=("$corpus")
  for extra in "$build/fuzz-seeds/$name" "$source_dir/tests/data/fuzz/$name"; do
    [ -d "$extra" ] && inputs+=("$extra")
  done
  echo "== $name: ${seconds}s"
  # Reports the engine makes go to stderr as message boxes: closed (-close_fd_mask=2) so
  # that only the fuzzer's own lines and sanitizer reports remain.
  (cd "$build" && ALSOFT_DRIVERS=null "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
      -malloc_limit_mb=2048 -max_len=262144 -print_final_stats=1 -close_fd_mask=2 \
      -artifact_prefix="$findings/" "${inputs[@]}") > "$log" 2>&1
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  units=$(ls "$corpus" | wc -l)
  crashes=$(ls "$findings" | wc -l)
  [ "$crashes" -gt 0 ] && found=1
  [ $status -ne 0 ] && found=1
  line=$(printf '%-20s %12s executions  coverage %6s  corpus %6s  findings %3s  exit %s' \
         "$name" "${runs:-?}" "${cov:-?}" "$units" "$crashes" "$status")
  echo "$line"
  summary+=("$line")
done
echo
echo "Fuzzing summary (${seconds}s per target; logs in $build/fuzz-logs):"
printf '%s\n' "${summary[@]}"
if [ $found -ne 0 ]; then
  echo "Findings in $build/fuzz-findings/: reproduce with <target>_fuzz <file> or <target>_replay <file>."
  exit 1
fi
