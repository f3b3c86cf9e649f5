#!/usr/bin/env bash
# A recorded 20-level autoplay session, replayed headless, must give the
# trace kept beside it byte for byte, unit positions included: any change in
# what the game does shows here first.
#   golden_replay.sh check BUILD_DIR        replay and compare (the CTest test)
#   golden_replay.sh regenerate BUILD_DIR   record a new session and its trace
# Regenerate only when behaviour changes on purpose (a new level set, a
# rule mended), and say why in the commit:
#   tests/golden/golden_replay.sh regenerate build/release
# The trace is kept gzipped (-n, so the same trace gives the same bytes): it
# is several megabytes as text, and a failure still prints the first lines
# that differ.
set -euo pipefail
mode="$1"
build="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
golden="$source_dir/tests/fixtures/golden"
volley="$build/volley"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The replay's options; the recording fixes the screen and the frame count.
replay() {
  "$volley" --headless --seed 0 --content "$source_dir/content" --data-dir "$tmp/replay-data" \
    --input "$golden/session.json" --trace-units 30 --trace "$1"
}

case "$mode" in
  check)
    replay "$tmp/trace.jsonl"
    gzip -dc "$golden/trace.jsonl.gz" >"$tmp/expected.jsonl"
    if ! cmp -s "$tmp/expected.jsonl" "$tmp/trace.jsonl"; then
      echo "FAILED: the replayed trace differs from tests/fixtures/golden/trace.jsonl.gz" >&2
      diff "$tmp/expected.jsonl" "$tmp/trace.jsonl" | head -n 40 >&2 || true
      exit 1
    fi
    echo "the replay of $(wc -l <"$tmp/trace.jsonl") trace lines is byte-identical"
    ;;
  regenerate)
    mkdir -p "$golden"
    "$volley" --headless --seed 0 --autoplay --levels 20 --content "$source_dir/content" \
      --data-dir "$tmp/play-data" --record "$golden/session.json" --trace-units 30 --trace "$tmp/played.jsonl"
    replay "$tmp/trace.jsonl"
    # The bot acts only through the pointer, so its own trace and the replay's agree.
    cmp "$tmp/played.jsonl" "$tmp/trace.jsonl"
    gzip -n -9 -c "$tmp/trace.jsonl" >"$golden/trace.jsonl.gz"
    echo "wrote $golden/session.json and trace.jsonl.gz ($(wc -l <"$tmp/trace.jsonl") lines)"
    ;;
  *)
    echo "usage: golden_replay.sh check|regenerate BUILD_DIR" >&2
    exit 2
    ;;
esac
