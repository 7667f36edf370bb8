# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Helpers to drive Varrowby's window on a virtual X server, sourced by tools/desktop/screenshot.sh,
# tools/desktop/screenshot-windows.sh and tests/windows_smoke.sh. Needs xvfb, xauth and xdotool.

# Starts Xvfb with a screen of the given size on a free display and exports DISPLAY.
# Sets xvfb_pid; the caller kills it.
xvfb_start() {
  local size=$1 fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fd_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
  export DISPLAY=:$(head -n 1 "$fd_file")
  rm -f "$fd_file"
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "Xvfb did not start" >&2
  return 1
}

# Waits for the main window and prints its id.
varrowby_window() {
  xdotool search --sync --onlyvisible --name "${1:-^Varrowby v}" | head -n 1
}

# Fills the window the way a user would: types PAGE into the path entry (which has the
# focus first), picks the layout "oscam.srvid" in the layout menu by its first letter, and
# presses Ctrl+Return to generate.
varrowby_fill() {
  local window=$1 page=$2
  xdotool windowfocus --sync "$window"
  sleep 0.3
  xdotool type --delay 5 "$page"
  # Tab past Browse, CAID and the eight symbols to the layout menu.
  xdotool key --delay 20 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
  xdotool key --delay 20 o
  xdotool key --delay 50 ctrl+Return
}
