#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Draws the program's icon files (the hicolor theme's and varrowby.exe's varrowby.ico) into
# data/icons/ with the window's own icon code (app/icon.cpp) through tools/generate/make_icons.cpp.
#   tools/generate/make-icons.sh           write data/icons/
#   tools/generate/make-icons.sh --check   fail when data/icons/ differs from what the code draws
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VARROWBY_ICONS_BUILD_DIR:-$root/build-icons}

"$root/tools/setup/install-missing.sh" g++ cmake ninja-build qt6-base-dev qt6-svg-dev scdoc
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARROWBY_ICON_TOOL=ON \
  -DVARROWBY_TESTS=OFF -DVARROWBY_BENCH=OFF -DVARROWBY_MAN=OFF > /dev/null
cmake --build "$build" --target make_icons

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tools/generate/make_icons" "$out"
# The Windows icon of varrowby.exe holds the same drawing at the sizes Explorer shows.
pngs=()
for size in 16 24 32 48 256; do pngs+=("$out/hicolor/${size}x$size/apps/"*.png); done
python3 "$root/tools/generate/make_ico.py" "$out/varrowby.ico" "${pngs[@]}"
if [ "${1:-}" = --check ]; then
  # The pictures are held to the drawing pixel by pixel (see same_pixels.py), the rest byte
  # by byte.
  same=true
  [ "$(cd "$out/hicolor" && find . -type f | sort)" = \
    "$(cd "$root/data/icons/hicolor" && find . -type f | sort)" ] || same=false
  while read -r file; do
    case "$file" in
      *.png) python3 "$root/tools/generate/same_pixels.py" "$out/hicolor/$file" \
               "$root/data/icons/hicolor/$file" || { echo "differs: $file" >&2; same=false; } ;;
      *) cmp "$out/hicolor/$file" "$root/data/icons/hicolor/$file" || same=false ;;
    esac
  done < <(cd "$out/hicolor" && find . -type f | sort)
  python3 "$root/tools/generate/same_pixels.py" "$out/varrowby.ico" \
    "$root/data/icons/varrowby.ico" || { echo "differs: varrowby.ico" >&2; same=false; }
  if ! $same; then
    echo "make-icons: data/icons/ differs from the drawing in app/icon.cpp;" \
      "run tools/generate/make-icons.sh" >&2
    exit 1
  fi
  echo "make-icons: data/icons/ matches the drawing"
else
  rm -rf "$root/data/icons/hicolor"
  mkdir -p "$root/data/icons"
  cp -r "$out/hicolor" "$root/data/icons/"
  cp "$out/varrowby.ico" "$root/data/icons/"
  echo "wrote data/icons/hicolor and data/icons/varrowby.ico"
fi
