#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks what a screen reader on Linux learns about the window, through the real
# accessibility bus (AT-SPI): every slot menu says its position and its choice, every entry
# of its list has a name, and the heading names the group of slots. Then checks what the
# Orca screen reader says while a keyboard user reaches slot 3, changes its choice and
# generates the lines of tests/fixtures/sample_13e.html (tools/desktop/check_speech.py).
# Starts the window in a virtual X server with a window manager, in a private D-Bus session
# and a fresh home folder; prints what it checked and what Orca said, and exits non-zero on
# the first difference in the accessibility tree, or after Orca's speech when it missed
# words it should have said.
#   tools/desktop/check-accessibility.sh
# VARROWBY_ORCA_LOG=FILE keeps Orca's whole debug log.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VARROWBY_BUILD_DIR:-$root/build}

if [ -z "${VARROWBY_A11Y_SESSION:-}" ]; then
  "$root/tools/setup/install-missing.sh" xvfb xauth xdotool dbus at-spi2-core python3-pyatspi \
    openbox orca
  [ -x "$build/app/varrowby" ] || { cmake -S "$root" -B "$build" -G Ninja &&
    cmake --build "$build" --target varrowby; }
  VARROWBY_A11Y_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

. "$root/tools/desktop/xwindow.sh"
scratch=$(mktemp -d)
chmod 700 "$scratch"
# A home of its own: Orca's settings, the settings database and the buses' sockets start
# afresh each run and go with the scratch folder.
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
started=()
stop_all() {
  local pid
  # Orca and the second window, started by check_speech.py, unless it ended them itself.
  if [ -f "$scratch/speech.pids" ]; then
    while read -r pid; do started+=("$pid"); done <"$scratch/speech.pids"
  fi
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The X server goes last, once nothing it serves is left to complain of its going.
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap stop_all EXIT
xvfb_start 1280x1024
/usr/libexec/at-spi-bus-launcher --launch-immediately &
started+=($!)
# Orca follows the active window, which a window manager keeps; Openbox runs the command
# of --startup once it manages the screen.
openbox --sm-disable --startup "touch $scratch/wm-ready" >"$scratch/openbox.out" 2>&1 &
started+=($!)
for _ in $(seq 600); do [ -e "$scratch/wm-ready" ] && break; sleep 0.05; done
if [ ! -e "$scratch/wm-ready" ]; then
  echo "FAIL: Openbox did not start:" "$(cat "$scratch/openbox.out")" >&2
  exit 1
fi
# Qt speaks to the bus only when told that a screen reader listens.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build/app/varrowby" &
app=$!
started+=("$app")
window=$(varrowby_window)
xdotool windowactivate --sync "$window"

/usr/bin/python3 - <<'PY'
import sys
import time
import subprocess
import pyatspi

def fail(message):
    print("FAIL:", message)
    sys.exit(1)

def walk(node):
    queue = [node]
    while queue:
        node = queue.pop(0)
        if node is None:
            continue
        yield node
        queue.extend(node[i] for i in range(node.childCount))

def find_frame():
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for frame in app:
                if frame is not None and frame.name.startswith("Varrowby v"):
                    return frame
        time.sleep(0.1)
    fail("the window is not on the accessibility bus")

# Qt 6.4 offers no Selection interface on lists: readers find the chosen entry by its state.
def selected_name(menu):
    return [e.name for e in menu[0] if e.getState().contains(pyatspi.STATE_SELECTED)]

# A slot menu's name holds its position, alone ("Slot 3") or followed by its choice
# ("Slot 3, SrvID"), which readers that skip a menu's value then say too.
def named_for(menu, position):
    return menu.name in ("Slot %d" % position,
                         "Slot %d, %s" % (position, "".join(selected_name(menu))))

frame = find_frame()
combos = [n for n in walk(frame) if n.getRole() == pyatspi.ROLE_COMBO_BOX]
layouts = [m for m in combos if m.name.startswith("Шаблон")]
menus = [m for m in combos if m not in layouts]
if len(menus) != 16 or not all(named_for(m, i + 1) for i, m in enumerate(menus)):
    fail("slot names %r" % [m.name for m in menus])
print("ok: 16 slot menus named Slot 1 to Slot 16")
if len(layouts) != 1 or layouts[0].name not in ("Шаблон", "Шаблон, пусто"):
    fail("the layout menu: %r" % [m.name for m in layouts])
layout_entries = [e.name for e in layouts[0][0] if e.getRole() == pyatspi.ROLE_LIST_ITEM]
if layout_entries != ["oscam.srvid", "oscam.srvid2", "пусто"] or \
        selected_name(layouts[0]) != ["пусто"]:
    fail("the layout menu offers %r, chosen %r" % (layout_entries, selected_name(layouts[0])))
print("ok: the layout menu is named \"Шаблон\", offers the three layouts and starts on \"пусто\"")

choices = ["CAID", "SrvID", "provider", "name", "type", "description", ":", "|", "@"] + \
    ["symbol%d" % i for i in range(1, 9)] + ["empty"]
for menu in menus:
    if menu.childCount != 1 or menu[0].getRole() != pyatspi.ROLE_LIST:
        fail("%s: no list of choices" % menu.name)
    entries = [e.name for e in menu[0] if e.getRole() == pyatspi.ROLE_LIST_ITEM]
    if entries != choices:
        fail("%s: list entries %r" % (menu.name, entries))
    if selected_name(menu) != ["empty"]:
        fail("%s: starts with the choice %r" % (menu.name, selected_name(menu)))
print("ok: each list names its 18 entries, the empty one \"empty\", and each slot starts empty")

third = menus[2]
third.queryComponent().grabFocus()
time.sleep(0.3)
subprocess.run(["xdotool", "key", "--delay", "50", "S"], check=True)
time.sleep(0.5)
if not named_for(third, 3) or selected_name(third) != ["SrvID"]:
    fail("after choosing SrvID: name %r, choice %r" % (third.name, selected_name(third)))
print("ok: slot 3 set by the keyboard is still \"Slot 3\", with the choice \"SrvID\"")

heading = "Формат строки (16 полей)"
group = third.parent
while group is not None and group.getRole() != pyatspi.ROLE_PANEL:
    group = group.parent
if group is None or group.name != heading:
    fail("the slots' group: %r" % (group and group.name))
labels = [r.getTarget(i).name for r in group.getRelationSet()
          if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]
if labels != [heading]:
    fail("the slots' group is labelled by %r" % labels)
print("ok: the group of slots is named and labelled by its heading")
PY

# The speech checks start a window of their own, with the slots as they start.
kill "$app"
wait "$app" 2>/dev/null || true
/usr/bin/python3 "$root/tools/desktop/check_speech.py" "$build/app/varrowby" \
  "$root/tests/fixtures/sample_13e.html" "$scratch"
