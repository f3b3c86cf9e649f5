#!/usr/bin/env bash
# The steady simulation frame of level 1 and of the largest level (56) in
# wasm on one thread (the node build of scripts/web --node, V8 as in
# Chromium) against the native headless frame of the same level, frames and
# seed, run side by side; and the wasm memory peak.
#   bench/web_frame.sh NATIVE_VOLLEY NODE_VOLLEY_JS
# V8 first runs wasm from its quick baseline code and swaps in optimised
# code function by function over the first seconds; --no-liftoff compiles
# it optimised up front, so that a level as short as level 1 is timed
# steady, as it is in a browser that has run the page before.
# A frame is timed as the difference of two runs of the same level that stop
# at two frame counts (start-up and loading cancel out), fastest of five. The
# autoplay bot plays, through the pointer, on one thread in both.
set -euo pipefail
native="$1"
wasm="$2"
content="$(cd "$(dirname "$0")/../content" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# run HOST LEVEL FRAMES: seconds of one run.
run() {
  local dir="$tmp/data-$RANDOM$RANDOM"
  mkdir -p "$dir"
  printf '{"entries": {"FirstLaunch": {"int": 0}, "Level": {"int": %d}}, "version": 1}\n' "$2" >"$dir/settings.json"
  local args=(--headless --autoplay --levels 1 --frames "$3" --seed 1 --threads 1 --content "$content" --data-dir "$dir")
  local t0 t1
  t0=$(date +%s.%N)
  if [ "$1" = native ]; then "$native" "${args[@]}" >/dev/null; else node --no-liftoff "$wasm" "${args[@]}" >/dev/null; fi
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.6f", $2 - $1}'
}

# frame HOST LEVEL FROM TO: (fastest run to TO - fastest run to FROM) /
# (TO - FROM), in ms; five runs each, taken in turn.
frame() {
  local a="" b=""
  for _ in 1 2 3 4 5; do
    a=$(awk -v t="$(run "$1" "$2" "$3")" -v m="$a" 'BEGIN {print (m == "" || t < m) ? t : m}')
    b=$(awk -v t="$(run "$1" "$2" "$4")" -v m="$b" 'BEGIN {print (m == "" || t < m) ? t : m}')
  done
  awk -v a="$a" -v b="$b" -v n=$(($4 - $3)) 'BEGIN {printf "%.3f", 1000 * (b - a) / n}'
}

# Level 1 is played from frame 11 and won at frame 232: frames 20 to 220. Level 56 is
# played on past frame 900.
for run in "1 20 220" "56 300 900"; do
  set -- $run
  n=$(frame native "$1" "$2" "$3")
  w=$(frame wasm "$1" "$2" "$3")
  ratio=$(awk -v n="$n" -v w="$w" 'BEGIN {printf "%.2f", w / n}')
  met=$(awk -v r="$ratio" 'BEGIN {print (r <= 1.5) ? "met" : "MISSED"}')
  printf 'FIGURE\tlevel %s frame, wasm (node, 1 thread) / native headless (1 thread), frames %s-%s\t<= 1.5\t%s (%s vs %s ms)\t%s\n' \
    "$1" "$2" "$3" "$ratio" "$w" "$n" "$met"
done

dir="$tmp/memory"
mkdir -p "$dir"
printf '{"entries": {"FirstLaunch": {"int": 0}, "Level": {"int": 56}}, "version": 1}\n' >"$dir/settings.json"
VOLLEY_WASM_MEMORY_OUT="$tmp/memory.txt" node "$wasm" --headless --autoplay --levels 1 --frames 900 --seed 1 \
  --content "$content" --data-dir "$dir" >/dev/null
printf 'FIGURE\twasm memory peak (linear memory at exit, level 56, 900 frames)\t-\t%s MB\t-\n' \
  "$(awk '{printf "%.1f", $1 / 1048576}' "$tmp/memory.txt")"
