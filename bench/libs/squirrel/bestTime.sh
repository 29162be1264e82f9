# Sourced by the benchmark scripts: best wall time in microseconds of `runs`
# runs of the command, its output discarded.
best() {
  local b=""
  for ((k = 0; k < runs; k++)); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    local t=$(((t1 - t0) / 1000))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
