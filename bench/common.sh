# Helpers of the benchmark scripts; sourced, not run.

# Runs a command with its output dropped; prints its wall time in seconds and
# its peak memory in KiB (GNU time), and fails when the command fails.
# Usage: measure SCRATCH-FILE COMMAND [ARGS...]
measure() {
  local scratch=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$scratch" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))e-6 $(cat "$scratch")"
}

# The median of column COLUMN of the measurements in FILE.
# Usage: median FILE COLUMN
median() {
  cut -d' ' -f"$2" "$1" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

# The largest value of column COLUMN in FILE.
# Usage: largest FILE COLUMN
largest() {
  cut -d' ' -f"$2" "$1" | sort -g | tail -1
}
