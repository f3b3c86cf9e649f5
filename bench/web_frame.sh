#!/usr/bin/env bash
# The steady simulation frame of level 1 and of the largest level (56) in
# wasm on one thread (the node build of scripts/web --node, V8 as in
# Chromium) against the native headless frame of the same level, frames and
# seed, run side by side; and the wasm memory peak.
#   bench/web_frame.sh NATIVE_VOLLEY NODE_VOLLEY_JS
# A frame is timed as the difference of two runs of the same level that stop
# at two frame counts (start-up and loading cancel out), best of three. The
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
  if [ "$1" = native ]; then "$native" "${args[@]}" >/dev/null; else node "$wasm" "${args[@]}" >/dev/null; fi
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.6f", $2 - $1}'
}

# frame HOST LEVEL FROM TO: best of three of (run TO - run FROM) / (TO - FROM), in ms.
frame() {
  local best=""
  for _ in 1 2 3; do
    local a b
    a=$(run "$1" "$2" "$3")
    b=$(run "$1" "$2" "$4")
    best=$(awk -v a="$a" -v b="$b" -v n=$(($4 - $3)) -v best="$best" \
      'BEGIN {f = 1000 * (b - a) / n; if (best == "" || f < best) best = f; printf "%.3f", best}')
  done
  echo "$best"
}

# Level 1 is won by frame 300; its play is frames 60 to 240. Level 56 is
# played on past frame 900.
for spec in "1 60 240" "56 300 900"; do
  set -- $spec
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
