# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Checks what the Orca screen reader says while a keyboard user works the window.

Run by tools/desktop/check-accessibility.sh inside its private D-Bus session, with the
accessibility bus, an X server and a window manager up:
    check_speech.py PROGRAM PAGE SCRATCH

Starts Orca with speech on and no speech server, so that it says nothing aloud but logs
every utterance to its debug file as "SPEECH OUTPUT: '...'", then starts PROGRAM, types
PAGE into the path entry and presses the keys of each moment below. Prints what Orca said
at each moment and exits non-zero when a phrase of EXPECTED is missing from it.
VARROWBY_ORCA_LOG=FILE keeps Orca's whole log.
"""

import os
import pty
import re
import shutil
import subprocess
import sys
import threading
import time
import tty

import pyatspi

# What Orca is to say at each moment: its words there hold the phrase.
EXPECTED = [
    ("focus on the layout menu", "Шаблон"),
    ("o chooses oscam.srvid", "oscam.srvid"),
    ("End chooses the empty layout", "пусто"),
    ("focus on slot 3", "Slot 3, empty"),
    ("S chooses SrvID", "SrvID"),
    ("End chooses the empty choice", "empty"),
    ("S chooses SrvID again", "SrvID"),
    ("Generate", "Output"),
    ("Generate", "строк: 3"),
    # The lines are "FF", "400" and "0": Down reads the second, a line among several of a
    # text block.
    ("Down reads the next line", "400"),
    # The layout of oscam.srvid, then an update of such a file: its preview's counts.
    ("Shift+Tab back to the layout menu", "Шаблон, свой"),
    ("o chooses oscam.srvid again", "oscam.srvid"),
    ("Ctrl+U, the file and Return open the preview", "Обновить"),
    ("Ctrl+U, the file and Return open the preview", "добавлено: 3"),
]

# How long Orca may stay silent before it is taken to have said all it had to.
QUIET = 1.5
# How long any one step may take before the check gives up on it.
LIMIT = 60.0

# "SPEECH OUTPUT: 'words'" and then the voice: {...}, or [{...}] when read from a list.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)?\s*(?:\[?\{[^{}]*\}\]?)?$")
KEY_ECHO = re.compile(r"SPEECH OUTPUT: '.* ' \{")
LIST_ITEM_FOCUS = re.compile(r"Changing locusOfFocus from .* to \[list item \| (.*?)\]")


class Failure(Exception):
    pass


class OrcaLog:
    """Orca's debug log, read line by line as Orca writes it.

    Orca writes its debug file through Python's buffered files, which hold the last lines
    back until several kilobytes have gathered, unless the file is a terminal: so the file
    it gets is a pseudo-terminal, and each line arrives as soon as it is written.
    """

    def __init__(self, copy_path):
        self._master, self._slave = pty.openpty()
        tty.setraw(self._slave)  # no line-end translation
        self.path = os.ttyname(self._slave)
        self._copy = open(copy_path, "w", encoding="utf-8")
        self._lines = []  # (arrival, text)
        self._closed = False
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *complete, pending = pending.split(b"\n")
            if not complete:
                continue
            now = time.monotonic()
            with self._changed:
                if self._closed:
                    return
                for raw in complete:
                    text = raw.decode("utf-8", "replace")
                    self._copy.write(text + "\n")
                    self._lines.append((now, text))
                self._copy.flush()
                self._changed.notify_all()

    def mark(self):
        with self._changed:
            return len(self._lines)

    def wait_for(self, since, predicate, what):
        """Returns the first line after line `since` that `predicate` accepts."""
        deadline = time.monotonic() + LIMIT
        seen = since
        with self._changed:
            while True:
                for _, text in self._lines[seen:]:
                    if predicate(text):
                        return text
                seen = len(self._lines)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure("Orca's log never showed %s" % what)
                self._changed.wait(left)

    def settle(self, since):
        """Waits until Orca, having logged something after line `since`, has logged nothing
        for QUIET seconds (it logs every event it handles), and returns those lines."""
        start = time.monotonic()
        with self._changed:
            while True:
                now = time.monotonic()
                if now - start >= LIMIT:
                    raise Failure("Orca did not fall quiet within %d s" % LIMIT)
                if len(self._lines) > since:
                    left = QUIET - (now - self._lines[-1][0])
                elif now - start < QUIET:
                    left = QUIET - (now - start)  # and Orca was told nothing at all
                else:
                    left = 0
                if left <= 0:
                    return [text for _, text in self._lines[since:]]
                self._changed.wait(left)

    def close(self):
        with self._changed:
            self._closed = True
        os.close(self._master)
        os.close(self._slave)
        self._copy.close()


def spoken(lines):
    """Returns the utterances among Orca's log lines, leaving out the echo of keys."""
    words = []
    for line in lines:
        if "SPEECH OUTPUT: " not in line or KEY_ECHO.search(line):
            continue
        match = SPEECH.search(line)
        words.append(match.group(1) if match else line.split("SPEECH OUTPUT: ", 1)[1])
    return words


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=LIMIT)


def walk(node):
    queue = [node]
    while queue:
        node = queue.pop(0)
        if node is not None:
            yield node
            queue.extend(node[i] for i in range(node.childCount))


def find_frame():
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            for frame in app or []:
                if frame is not None and frame.name.startswith("Varrowby v"):
                    return frame
        time.sleep(0.1)
    raise Failure("the window is not on the accessibility bus")


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def holds_soon(condition):
    """Returns whether `condition` comes to hold within LIMIT seconds."""
    deadline = time.monotonic() + LIMIT
    while not condition():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.1)
    return True


def where_focus(frame):
    return ", ".join("%s %r" % (n.getRoleName(), n.name) for n in walk(frame) if focused(n))


def chosen(menu):
    return [e.name for e in menu[0] if e.getState().contains(pyatspi.STATE_SELECTED)]


def run(program, page, scratch):
    # Orca's settings start afresh in the scratch folder. Orca also refuses to start beside
    # another Orca of the same user, even one that serves another display and bus, which
    # it looks for with pgrep: this one is alone on its own, so pgrep finds none here.
    shims = os.path.join(scratch, "bin")
    os.makedirs(shims)
    with open(os.path.join(shims, "pgrep"), "w") as shim:
        shim.write("#!/bin/sh\nexit 1\n")
    os.chmod(os.path.join(shims, "pgrep"), 0o755)
    orca_env = dict(
        os.environ,
        PATH=shims + os.pathsep + os.environ["PATH"],
        LC_ALL="C.UTF-8",  # Orca's own words in English
        # No speech server: Orca logs what it would say, and no daemon outlives the check.
        SPEECHD_CMD="/bin/false",
        SPEECHD_ADDRESS="unix_socket:" + os.path.join(scratch, "speechd.sock"),
    )
    log = OrcaLog(os.path.join(scratch, "orca.log"))
    started = []
    pids = open(os.path.join(scratch, "speech.pids"), "w")

    def start(command, env, output):
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT)
        started.append(process)
        pids.write("%d\n" % process.pid)
        pids.flush()
        return process

    orca_output = open(os.path.join(scratch, "orca.out"), "w")
    try:
        orca = start(["orca", "--user-prefs", os.path.join(scratch, "orca"),
                      "--debug-file", log.path, "--enable", "speech",
                      "--disable", "braille,key-echo"], orca_env, orca_output)
        try:
            log.wait_for(0, lambda line: "SPEECH OUTPUT: " in line, "Orca starting")
        except Failure:
            orca_output.flush()
            with open(orca_output.name) as said:
                raise Failure("Orca did not start (exit %s): %s" % (orca.poll(), said.read()))

        # Qt speaks to the bus only when told that a screen reader listens.
        mark = log.mark()
        program_output = open(os.path.join(scratch, "varrowby.out"), "w")
        start([program], dict(os.environ, QT_QPA_PLATFORM="xcb",
                              QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"), program_output)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^Varrowby v"], check=True, timeout=LIMIT,
                                capture_output=True, text=True).stdout.split()[0]
        xdotool("windowactivate", "--sync", window)
        log.wait_for(mark, lambda line: "SPEECH OUTPUT: 'HTML (Lyngsat)" in line,
                     "Orca reading the path entry")
        frame = find_frame()
        combos = [n for n in walk(frame) if n.getRole() == pyatspi.ROLE_COMBO_BOX]
        layouts = [n for n in combos if n.name.startswith("Шаблон")]
        menus = [n for n in combos if n not in layouts]
        output = [n for n in walk(frame) if n.name == "Output"]
        if len(menus) != 16 or len(layouts) != 1 or len(output) != 1:
            raise Failure("%d slot menus, %d layout menus and %d output areas"
                          % (len(menus), len(layouts), len(output)))
        slot3, layout, output = menus[2], layouts[0], output[0]

        def shown():
            text = output.queryText()
            return text.getText(0, text.characterCount)

        def caret():
            return output.queryText().caretOffset

        # An Oscam file of the user's, to update from the page's lines.
        srvid = os.path.join(scratch, "oscam.srvid")
        with open(srvid, "w") as old:
            old.write("# my own\n0500:1||Other|x|x\n")

        def preview_shown():
            for app in pyatspi.Registry.getDesktop(0):
                for dialog in app or []:
                    if dialog is not None and dialog.name == "Обновить файл" and \
                            any(n.name == "Обновить" and focused(n) for n in walk(dialog)):
                        return True
            return False

        # Each moment: what leads to it unheard, its keys, and what holds once the keys
        # have done their work. The path entry has the focus first; Tab passes Browse,
        # CAID and the 8 symbols to the layout menu, then the first two slot menus.
        # A slot set from the layout menu shows its choice in its name (its list follows
        # once it has the focus).
        slot_names = lambda: [m.name for m in menus]
        moments = [
            ("focus on the layout menu",
             [["type", "--delay", "20", page], ["key", "--delay", "50"] + ["Tab"] * 10],
             ["Tab"], lambda: focused(layout)),
            ("o chooses oscam.srvid", [], ["o"],
             lambda: chosen(layout) == ["oscam.srvid"] and menus[2].name == "Slot 3, SrvID"),
            ("End chooses the empty layout", [], ["End"],
             lambda: chosen(layout) == ["пусто"] and
             slot_names() == ["Slot %d, empty" % (i + 1) for i in range(16)]),
            ("focus on slot 3", [["key", "--delay", "50"] + ["Tab"] * 2],
             ["Tab"], lambda: focused(slot3)),
            ("S chooses SrvID", [], ["S"], lambda: chosen(slot3) == ["SrvID"]),
            ("End chooses the empty choice", [], ["End"], lambda: chosen(slot3) == ["empty"]),
            ("S chooses SrvID again", [], ["S"], lambda: chosen(slot3) == ["SrvID"]),
            ("Generate", [], ["ctrl+Return"],
             lambda: focused(output) and shown() == "FF\n400\n0\n"),
            ("Down reads the next line", [], ["Down"], lambda: caret() == 3),
            # Shift+Tab passes the three buttons and the 16 slots back to the layout menu.
            ("Shift+Tab back to the layout menu",
             [["key", "--delay", "50"] + ["shift+Tab"] * 19], ["shift+Tab"],
             lambda: focused(layout)),
            ("o chooses oscam.srvid again", [], ["o"],
             lambda: chosen(layout) == ["oscam.srvid"]),
            # Generate, then Ctrl+U opens the dialog that picks the file to update.
            ("Ctrl+U, the file and Return open the preview",
             [["key", "ctrl+Return"], ["sleep", "1"], ["key", "ctrl+u"], ["sleep", "1"],
              ["type", "--delay", "20", srvid]],
             ["Return"], preview_shown),
        ]
        heard = {}
        for name, lead, keys, holds in moments:
            for command in lead:
                mark = log.mark()
                xdotool(*command)
                log.settle(mark)
            mark = log.mark()
            xdotool("key", "--delay", "50", *keys)
            if not holds_soon(holds):
                raise Failure("%s: the keys %s did not get there (focus on %s, slot 3 %s, "
                              "Output %r)" % (name, " ".join(keys), where_focus(frame),
                                              chosen(slot3), shown()))
            lines = log.settle(mark)
            heard[name] = spoken(lines)
            print("%s (%s):" % (name, " ".join(keys)))
            for words in heard[name]:
                print("  '%s'" % words)
            for line in lines:
                item = LIST_ITEM_FOCUS.search(line)
                if item:
                    print("  (Orca's focus went to the list item \"%s\")" % item.group(1))
    finally:
        for process in reversed(started):
            process.terminate()
        for process in reversed(started):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        log.close()
        orca_output.close()
        pids.truncate(0)  # all ended: nothing left for the caller to stop
        pids.close()
        if os.environ.get("VARROWBY_ORCA_LOG"):
            shutil.copyfile(os.path.join(scratch, "orca.log"), os.environ["VARROWBY_ORCA_LOG"])

    status = 0
    for name, phrase in EXPECTED:
        if phrase in " ".join(heard[name]):
            print("ok: %s: Orca says \"%s\"" % (name, phrase))
        else:
            print("FAIL: %s: Orca does not say \"%s\"" % (name, phrase))
            status = 1
    return status


if __name__ == "__main__":
    try:
        sys.exit(run(*sys.argv[1:]))
    except Failure as failure:
        print("FAIL:", failure)
        sys.exit(1)
