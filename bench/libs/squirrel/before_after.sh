#!/usr/bin/env bash
# Runs each benchmark script under the `sq` runner of an earlier revision and
# under the given one, and prints the best wall time of each over several runs
# with the change. The earlier `sq` is built once from `git archive` of the
# revision (default: e31118e, the interpreter before the speed work on the
# loops, tables and strings) in build-before-<rev>/. With SQ_COUNT=1 it also
# prints the instructions each run executes (valgrind), which a busy machine
# does not blur.
#   bench/libs/squirrel/before_after.sh build/tools/sq/sq [revision] [runs]
set -euo pipefail
after=$(realpath "${1:?usage: before_after.sh path/to/sq [revision] [runs]}")
rev=${2:-e31118e}
runs=${3:-5}
root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
dir="$root/bench/libs/squirrel/scripts"
old="$root/build-before-$rev"
before="$old/build/tools/sq/sq"
if [ ! -x "$before" ]; then
  mkdir -p "$old/src"
  git -C "$root" archive "$rev" | tar -x -C "$old/src"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$old/src" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$old/build" --target sq >/dev/null
fi
source "$(dirname "$0")/bestTime.sh"
instructions() {  # instructions executed by one run of the command
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/I *refs/ { gsub(",", "", $4); print $4 }'
}
printf "%-14s %10s %10s %7s" script "before ms" "after ms" change
[ "${SQ_COUNT:-0}" = 1 ] && printf " %12s %12s %7s" "before Minsn" "after Minsn" change
printf "\n"
for nut in "$dir"/*.nut; do
  name=$(basename "$nut" .nut)
  b=$(best "$before" "$nut")
  a=$(best "$after" "$nut")
  awk -v n="$name" -v b="$b" -v a="$a" 'BEGIN { printf "%-14s %10.1f %10.1f %+6.0f%%", n, b / 1000, a / 1000, (a / b - 1) * 100 }'
  if [ "${SQ_COUNT:-0}" = 1 ]; then
    bi=$(instructions "$before" "$nut")
    ai=$(instructions "$after" "$nut")
    awk -v b="$bi" -v a="$ai" 'BEGIN { printf " %12.1f %12.1f %+6.0f%%", b / 1e6, a / 1e6, (a / b - 1) * 100 }'
  fi
  printf "\n"
done
