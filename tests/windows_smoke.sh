#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Smoke test of the real varrowby.exe under Wine on a virtual X server: the window appears,
# a user fills it (the sample page, the usual layout), generates, saves through the real
# Save dialog, and the saved file must equal the Linux converter's lines with CR LF ends.
#   tests/windows_smoke.sh VARROWBY_EXE LINUX_VARROWBY_CLI
# Prints the time from start to the window shown. Needs xvfb, xauth, xdotool and wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$1
cli=$2
. "$root/tools/desktop/xwindow.sh"

scratch=$(mktemp -d)
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "windows smoke test: $*" >&2; /usr/bin/import -window root "$scratch/fail.png" 2>/dev/null &&
  cp "$scratch/fail.png" "${TMPDIR:-/tmp}/varrowby-windows-smoke-fail.png" &&
  echo "screen at the failure: ${TMPDIR:-/tmp}/varrowby-windows-smoke-fail.png" >&2; exit 1; }

xvfb_start 1280x900
# Wine's prefix must exist before timing the window's start.
"$root/tools/desktop/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true

start=$(date +%s%N)
"$root/tools/desktop/wine-run.sh" "$exe" >"$scratch/exe.log" 2>&1 &
app=$!
window=$(timeout 60 bash -c ". '$root/tools/desktop/xwindow.sh'; varrowby_window") ||
  fail "the window \"Varrowby v1.0\" did not appear within 60 s"
shown=$(date +%s%N)
echo "varrowby.exe: window shown $(((shown - start) / 1000000)) ms after start"

# Saves through the window's Save dialog, the next window to show, under the name $1 in the
# scratch folder; the whole Windows path (backslashes) typed replaces the name offered.
save_as() {
  xdotool windowfocus --sync "$window"
  sleep 0.5
  xdotool key --delay 50 ctrl+s
  local dialog="" id width
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      [ "$id" != "$window" ] || continue
      width=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p')
      [ "${width:-0}" -gt 100 ] && dialog=$id
    done
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "no Save dialog appeared for $1"
  sleep 1
  xdotool windowfocus --sync "$dialog"
  xdotool key End shift+Home
  xdotool type --delay 5 "Z:${scratch//\//\\}\\$1"
  xdotool key Return
}

varrowby_fill "$window" "Z:$root/tests/fixtures/sample_13e.html"
sleep 1
save_as saved.txt
for _ in $(seq 100); do [ -s "$scratch/saved.txt" ] && break; sleep 0.1; done
[ -s "$scratch/saved.txt" ] || fail "nothing was saved to $scratch/saved.txt"

"$cli" "$root/tests/fixtures/sample_13e.html" >"$scratch/lines.txt"
sed 's/$/\r/' "$scratch/lines.txt" >"$scratch/expected.txt"
# Save ends the text with one more line break.
printf '\r\n' >>"$scratch/expected.txt"
if ! cmp -s "$scratch/expected.txt" "$scratch/saved.txt"; then
  diff <(od -c "$scratch/expected.txt") <(od -c "$scratch/saved.txt") | head -20 >&2
  fail "the saved file differs from the Linux converter's lines with CR LF"
fi
echo "varrowby.exe: generated and saved $(wc -l <"$scratch/lines.txt") channel lines, equal to the Linux converter's with CR LF"

# Saved again under a suffix Windows does not know: the name stays as typed, as Oscam
# looks for it (Windows' own dialog adds its default suffix to such a name).
save_as oscam.srvid
for _ in $(seq 100); do [ -s "$scratch/oscam.srvid" ] && break; sleep 0.1; done
[ -s "$scratch/oscam.srvid" ] || fail "oscam.srvid was not saved as typed ($(ls "$scratch"))"
[ ! -e "$scratch/oscam.srvid.txt" ] || fail "oscam.srvid was saved as oscam.srvid.txt"
cmp -s "$scratch/expected.txt" "$scratch/oscam.srvid" || fail "oscam.srvid differs from saved.txt"
save_as noname
for _ in $(seq 100); do [ -s "$scratch/noname.txt" ] && break; sleep 0.1; done
[ -s "$scratch/noname.txt" ] || fail "a name without a suffix did not get .txt ($(ls "$scratch"))"
echo "varrowby.exe: oscam.srvid saved as typed, a name without a suffix given .txt"
