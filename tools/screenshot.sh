#!/usr/bin/env bash
# Starts the window in a virtual X server, fills it the way a user would (the sample page,
# the usual slot layout, Generate) and writes docs/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARROWBY_BUILD_DIR:-$root/build}

"$root/tools/install-missing.sh" xvfb xauth xdotool imagemagick fonts-noto-color-emoji \
  fonts-dejavu-core
[ -x "$build/app/varrowby" ] || { cmake -S "$root" -B "$build" -G Ninja && cmake --build "$build"; }

scratch=$(mktemp -d)
export XDG_RUNTIME_DIR=$scratch XDG_CONFIG_HOME=$scratch
chmod 700 "$scratch"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1200x850x24 -nolisten tcp &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$root/tests/fixtures" && QT_QPA_PLATFORM=xcb exec "$build/app/varrowby") &
app=$!
window=$(xdotool search --sync --onlyvisible --name 'Varrowby v1.0' | head -1)
sleep 0.5
xdotool windowfocus --sync "$window"
# The path entry has the focus first; type the sample page's path (relative to the
# folder the window started in).
xdotool type --delay 5 "sample_13e.html"
# Tab past Browse, CAID and the eight symbols to the slot menus, and pick the usual
# layout by the first letter of each choice.
xdotool key --delay 20 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
for choice in C colon S bar p bar n bar t bar d; do
  xdotool key --delay 20 "$choice" Tab
done
xdotool key --delay 50 ctrl+Return
sleep 0.5
/usr/bin/import -window root "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png"
