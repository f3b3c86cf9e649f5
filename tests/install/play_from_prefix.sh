#!/usr/bin/env bash
# Plays level 1 headless from a prefix away from the build tree, run from yet
# another folder, with no --content: the game must find its content from
# where its executable is.
#   play_from_prefix.sh relocate BUILD_DIR   copy games/volley and share/volley/content by hand
#   play_from_prefix.sh install BUILD_DIR    cmake --install into the prefix
set -euo pipefail
mode="$1"
build="$(cd "$2" && pwd)"
source_dir="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
fail() { echo "FAILED: $*" >&2; exit 1; }

case "$mode" in
  relocate)
    mkdir -p "$prefix/games" "$prefix/share/volley"
    cp "$build/volley" "$prefix/games/"
    cp -r "$source_dir/content" "$prefix/share/volley/content"
    ;;
  install)
    cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
    for f in games/volley share/volley/content/scenes.json share/applications/volley.desktop \
      share/man/man6/volley.6.gz share/doc/volley/copyright; do
      [ -s "$prefix/$f" ] || fail "cmake --install put no $f in the prefix"
    done
    for size in 16 32 48 64 128 256 512; do
      icon="$prefix/share/icons/hicolor/${size}x${size}/apps/volley.png"
      [ -s "$icon" ] || fail "no ${size}x${size} icon"
      # A PNG's width and height are the big-endian words at bytes 16 and 20.
      read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
      [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
    done
    grep -qx 'Exec=volley' "$prefix/share/applications/volley.desktop" || fail "the desktop entry does not run volley"
    grep -qx 'Icon=volley' "$prefix/share/applications/volley.desktop" || fail "the desktop entry names no icon"
    # Every option the game knows is in the man page.
    page="$(gzip -dc "$prefix/share/man/man6/volley.6.gz")"
    case "$page" in .TH\ VOLLEY\ 6*) ;; *) fail "the man page does not start with .TH VOLLEY 6" ;; esac
    for opt in $("$prefix/games/volley" --help | grep -o -- '--[a-z-]*' | sort -u); do
      grep -qF -- "\\fB${opt//-/\\-}" <<<"$page" || fail "the man page lacks $opt"
    done
    ;;
  *) fail "unknown mode $mode" ;;
esac

# The build folder's own content is out of reach: no copy of the source
# tree's path is in the binary, and without the prefix's content it stops.
if grep -qF -- "$source_dir/content" "$prefix/games/volley"; then fail "the binary holds $source_dir/content"; fi

mkdir -p "$tmp/elsewhere"
cd "$tmp/elsewhere"
out="$("$prefix/games/volley" --headless --autoplay --levels 1 --data-dir "$tmp/data" 2>&1)" ||
  fail "volley exited with $?: $out"
grep -q '^expert: 1 levels: 1 won, 0 lost, 0 timed out' <<<"$out" || fail "level 1 was not won: $out"
"$prefix/games/volley" --version | grep -Eq '^volley [0-9]+\.[0-9]+\.[0-9]+ \(commit ([0-9a-f]{12}(-modified)?|unknown)\)$' ||
  fail "volley --version printed: $("$prefix/games/volley" --version)"

mv "$prefix/share/volley/content" "$tmp/moved"
status=0
out="$("$prefix/games/volley" --headless --frames 1 --data-dir "$tmp/data" 2>&1)" || status=$?
[ "$status" = 1 ] || fail "without its content volley exited with $status: $out"
grep -qF "$prefix/share/volley/content" <<<"$out" || fail "the error does not name where it looked: $out"
# --content still overrides.
"$prefix/games/volley" --headless --frames 1 --content "$tmp/moved" --data-dir "$tmp/data" >/dev/null 2>&1 ||
  fail "--content $tmp/moved did not play"
echo "ok: $mode"
