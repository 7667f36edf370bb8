#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Sets up a Debian/Ubuntu machine for Varrowby and then builds it.
#   tools/setup/bootstrap.sh run    install what is missing, build, start the window
#   tools/setup/bootstrap.sh test   install what is missing, build, run every test
# Packages are installed only when missing; sudo is used when not running as root.
set -euo pipefail

mode=${1:-run}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VARROWBY_BUILD_DIR:-$root/build}

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libgtest-dev libbenchmark-dev
          python3 unicode-data scdoc)
case "$mode" in
  run) packages+=(fonts-noto-color-emoji fonts-dejavu-core) ;;
  test) packages+=(clang-format reuse xvfb xauth) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

"$root/tools/setup/install-missing.sh" "${packages[@]}"

# The tests build with warnings as errors. Starting the window keeps whatever the build
# folder has, so that run after test reuses that build instead of making it again; a
# first run builds with warnings shown, as a newer compiler may have new ones.
options=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
[ "$mode" = test ] && options+=(-DVARROWBY_WERROR=ON)
cmake -S "$root" -B "$build" "${options[@]}"

if [ "$mode" = run ]; then
  # The window and the converter only: no tests, no benchmarks.
  cmake --build "$build" --target varrowby varrowby-cli
  exec "$build/app/varrowby"
fi

cmake --build "$build"
junit=$build/Testing/last-run.xml
status=0
ctest --test-dir "$build" -j2 --output-on-failure --output-junit "$junit" || status=$?
# CTest lists a skipped test by its name only; its own output says why.
python3 - "$junit" <<'PY'
import sys
import xml.etree.ElementTree as tree
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("skipped") is None:
        continue
    lines = (case.findtext("system-out") or "").splitlines()
    why = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.endswith(": Skipped")]
    why += [line.split(") ", 1)[-1] for line in lines if line.startswith("SKIP ")]
    print("skipped: %s: %s" % (case.get("name"), "; ".join(why) or "no reason given"))
PY
exit $status
