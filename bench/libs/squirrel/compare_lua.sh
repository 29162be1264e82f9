#!/usr/bin/env bash
# Runs each benchmark script under the `sq` runner and its twin under Debian's
# lua5.4, and prints the best wall time of each over several runs with their
# ratio (the interpreter should stay within 2x of lua5.4). Build `sq` in Release.
#   bench/libs/squirrel/compare_lua.sh build-rel/tools/sq/sq [runs]
set -euo pipefail
sq=${1:?usage: compare_lua.sh path/to/sq [runs]}
runs=${2:-5}
dir=$(cd "$(dirname "$0")/scripts" && pwd)
source "$(dirname "$0")/bestTime.sh"
printf "%-8s %10s %10s %6s\n" script "sq ms" "lua ms" ratio
for nut in "$dir"/*.nut; do
  name=$(basename "$nut" .nut)
  s=$(best "$sq" "$nut")
  l=$(best lua5.4 "$dir/$name.lua")
  awk -v n="$name" -v s="$s" -v l="$l" 'BEGIN { printf "%-8s %10.1f %10.1f %6.2f\n", n, s / 1000, l / 1000, s / l }'
done
