#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz) and fuzzes every target.
#
#   scripts/fuzz.sh [seconds]          runs each target that long (default 180)
#   scripts/fuzz.sh --check [seconds]  first replays every target's corpus and
#                                      saved crashes, then runs each target that
#                                      long (default 20); the test command's step
#   options: --only "keys output"      just these targets
#            --jobs N                  targets at once (default 2)
#            --help                    the usage
#
# Each target grows a working corpus in build-fuzz/corpus/<target> from the
# seeds in fuzz/corpus/<target>, with its dictionary fuzz/dict/<target>.dict
# when there is one. A crash (or a broken invariant, or an input slower than
# the target allows) is kept as fuzz/crashes/<target>/crash-<sha1> and makes
# the script fail; once the fault is mended, move the file into
# fuzz/corpus/<target> under a name saying what it was, as a regression input.
# Prints the executions and the coverage (edges reached of those
# instrumented) of every target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
  cat <<'EOF'
Usage: scripts/fuzz.sh [--check] [--only "TARGET ..."] [--jobs N] [SECONDS]

Builds the libFuzzer harnesses of fuzz/ in build-fuzz (TW_FUZZ_BUILD=<absolute
path> for another folder) and fuzzes each target for SECONDS (default 180).

  --check          first replay every input of fuzz/corpus/<target> and
                   fuzz/crashes/<target> once, then fuzz each target for
                   SECONDS (default 20); what scripts/test.sh runs
  --only "a b"     just these targets (names as in fuzz/targets.txt)
  --jobs N         targets fuzzed at once, and build jobs (default 2)
  -h, --help       this text

Ends with one line per target and fails when any target found something;
the full libFuzzer output is in build-fuzz/fuzz-logs/.
EOF
}

# $2 must be a positive whole number; $1 says what it is.
whole_number() {
  case "$2" in
    '' | *[!0-9]* | 0*)
      echo "fuzz.sh: $1 must be a positive whole number, not '$2'" >&2
      usage >&2
      exit 2
      ;;
  esac
}

check=0
seconds=""
only=""
jobs=2
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --check) check=1 ;;
    --only)
      [ $# -ge 2 ] || { echo "fuzz.sh: --only needs a list of targets" >&2; exit 2; }
      only="$2"; shift ;;
    --jobs)
      [ $# -ge 2 ] || { echo "fuzz.sh: --jobs needs a number" >&2; exit 2; }
      whole_number --jobs "$2"; jobs="$2"; shift ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *)
      [ -z "$seconds" ] || { echo "fuzz.sh: more than one number of seconds ($seconds, $1)" >&2; exit 2; }
      whole_number "the number of seconds" "$1"; seconds="$1" ;;
  esac
  shift
done
[ -n "$seconds" ] || seconds=$([ "$check" = 1 ] && echo 20 || echo 180)

# target, largest input (bytes); the dictionary is found by name.
targets=$(grep -v '^#' fuzz/targets.txt | awk 'NF { print $1 }')
if [ -n "$only" ]; then
  for t in $only; do
    echo "$targets" | grep -qx "$t" || { echo "fuzz.sh: no target $t in fuzz/targets.txt" >&2; exit 2; }
  done
  targets=$only
fi

build=${TW_FUZZ_BUILD:-$root/build-fuzz}
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF $launcher >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"

# Scratch folders of the harnesses: in memory when possible, removed at the end.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/tw-fuzz.XXXXXX")
logs="$build/fuzz-logs"
mkdir -p "$logs"
trap 'rm -rf "$scratch"' EXIT
export TW_FUZZ_SCRATCH="$scratch"

# An input that hangs: wall-clock seconds, generous so that a loaded machine
# does not make a slow input look hung (a harness with a limit of its own,
# like the editor's processor time, checks that itself).
timeout=120

max_len() { awk -v t="$1" '$1 == t { print $2 }' fuzz/targets.txt; }
for t in $targets; do mkdir -p "fuzz/crashes/$t"; done

# Runs every input of the target's corpus and saved crashes once.
replay() {
  local t=$1 files
  # Absolute names: the harnesses work in their own folder.
  files=$(find "$root/fuzz/corpus/$t" "$root/fuzz/crashes/$t" -type f ! -name .gitkeep 2>/dev/null | sort)
  [ -n "$files" ] || return 0
  # shellcheck disable=SC2086
  if "$build/bin/fuzz_$t" -close_fd_mask=1 -timeout="$timeout" $files >"$logs/$t.replay.log" 2>&1; then
    echo "replay $t: $(echo "$files" | wc -l) inputs passed"
  else
    echo "replay $t: FAILED ($(grep -m1 -E '^Running:' "$logs/$t.replay.log" | tail -1))"
    grep -m3 -E 'ERROR|runtime error|invariant broken' "$logs/$t.replay.log" | sed 's/^/    /'
    return 1
  fi
}

# Fuzzes one target for $seconds; its log says what was found.
fuzz_one() {
  local t=$1 dict=()
  mkdir -p "$build/corpus/$t"
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  nice "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" -report_slow_units=100000 \
    -max_len="$(max_len "$t")" -close_fd_mask=1 -print_final_stats=1 "${dict[@]}" -artifact_prefix="$root/fuzz/crashes/$t/" \
    "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$logs/$t.log" 2>&1
}

# One line per target: executions, edges reached of all instrumented, result.
summary() {
  local t=$1
  local log="$logs/$t.log" execs total cov ft corp result
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  total=$(sed -n 's/.*Loaded 1 modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}')
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | awk '{print $2}')
  corp=$(grep -oE 'corp: [0-9]+' "$log" | tail -1 | awk '{print $2}')
  result=ok
  if grep -q -E 'ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|invariant broken' "$log"; then
    result="FOUND $(sed -n 's/.*Test unit written to \(.*\)/\1/p' "$log" | head -1)"
  fi
  printf '%-12s %6ss %10s execs %8s/s  cov %5s/%-5s (%s%%)  ft %6s  corpus %5s  %s\n' "$t" "$seconds" \
    "${execs:-?}" "$(( ${execs:-0} / seconds ))" "${cov:-?}" "${total:-?}" \
    "$(awk -v c="${cov:-0}" -v t="${total:-1}" 'BEGIN { printf "%.1f", 100 * c / t }')" "${ft:-?}" "${corp:-?}" "$result"
  [ "$result" = ok ]
}

status=0
if [ "$check" = 1 ]; then
  for t in $targets; do replay "$t" || status=1; done
fi

start=$(date +%s)
running=0
for t in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait || true
echo "fuzzing took $(( $(date +%s) - start )) s"
for t in $targets; do summary "$t" || status=1; done
exit $status
