#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# House rules that a compiler does not check: formatting, a core without Qt, the folders'
# layering, generated tables that match their generator, a licence for every file (reuse),
# and one version told alike by CMake and both changelogs.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Formatting (.clang-format).
if command -v clang-format >/dev/null; then
  if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror; then
    echo "check: formatting differs; run clang-format -i on the files above" >&2
    status=1
  fi
else
  echo "check: clang-format is missing" >&2
  status=1
fi

# The core and the converter never include or link Qt.
if git ls-files common files html page lines convert cli | xargs grep -nE '#include *<Q|Qt6::|find_package\(Qt' ; then
  echo "check: Qt appears outside app/ and tests/" >&2
  status=1
fi

# Includes name their folder from the project root ("html/html_tree.h"), and each folder
# includes only the folders of its row: the layering runs one way, lowest first. page/ and
# lines/ never include each other; convert/ joins them. tests/, bench/ and tools/ may include anything.
layers='
common: common
files:  common files
html:   common html
page:   common html page
lines:  common lines
convert: common files html page lines convert
cli:    common files html page lines convert cli
app:    common files html page lines convert app
'
if git ls-files '*.cpp' '*.h' | xargs grep -nE '#include "[^/"]*"' | grep -v '\.moc"'; then
  echo "check: an include does not name its folder (write \"html/html_tree.h\")" >&2
  status=1
fi
while read -r folder allowed; do
  [ -n "$folder" ] || continue
  folder=${folder%:}
  while IFS=: read -r file line included; do
    target=$(sed -E 's/.*#include "([^/"]*)\/.*/\1/' <<<"$included")
    case " $allowed " in
      *" $target "*) ;;
      *) echo "check: $file:$line: $folder/ may not include $target/ (allowed: $allowed)" >&2
         status=1 ;;
    esac
  done < <(git ls-files "$folder" | grep -E '\.(cpp|h|inc)$' | xargs -r grep -nE '#include "[^"]*/' || true)
done <<<"$layers"

# The converter's options are defined once, in the table of cli/options.cpp. Its manual
# page names every option and short form; the README's converter section and the zip's
# README.txt name every long option but --help and --version.
converter_section=$(sed -n '/^## The converter/,/^## [^T]/p' README.md)
while read -r long short; do
  [ -n "$long" ] || continue
  for name in $long $short; do
    grep -qF -- "*$name*" man/varrowby-cli.1.scd ||
      { echo "check: man/varrowby-cli.1.scd does not name $name" >&2; status=1; }
  done
  case "$long" in --help|--version) continue ;; esac
  grep -qF -- "$long" <<<"$converter_section" ||
    { echo "check: the README's converter section does not name $long" >&2; status=1; }
  grep -qF -- "$long" packaging/windows/README.txt ||
    { echo "check: packaging/windows/README.txt does not name $long" >&2; status=1; }
done < <(sed -nE 's/^ *Option\{"(--[a-z-]+)", "(-[a-z])?".*/\1 \2/p' cli/options.cpp)
[ "$(sed -nE 's/^ *Option\{"(--[a-z-]+)".*/\1/p' cli/options.cpp | wc -l)" -gt 0 ] ||
  { echo "check: no options found in cli/options.cpp" >&2; status=1; }

# Generated tables are up to date.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 tools/generate/gen_tables.py --out "$out"
for table in unicode_tables.inc named_refs.inc; do
  if ! cmp -s "$out/$table" "html/$table"; then
    echo "check: html/$table differs from what tools/generate/gen_tables.py makes" >&2
    status=1
  fi
done

# Every file names its copyright and licence, and every licence named has its text
# (reuse lint, from Debian's reuse).
if command -v reuse >/dev/null; then
  if ! reuse lint > "$out/reuse.log" 2>&1; then
    cat "$out/reuse.log" >&2
    echo "check: reuse lint fails; give the files above an SPDX header or a .reuse/dep5 entry" >&2
    status=1
  fi
else
  echo "check: reuse is missing (apt-get install reuse)" >&2
  status=1
fi

# One version: project(VERSION) and the release date in CMakeLists.txt are the newest
# release of CHANGELOG.md, and CHANGELOG.md and packaging/debian/changelog tell the same
# releases on the same days.
version=$(sed -n 's/^project(varrowby VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
date=$(sed -n 's/^set(VARROWBY_RELEASE_DATE \([0-9-]*\))$/\1/p' CMakeLists.txt)
sed -n 's/^## \([0-9][0-9.]*\) (\([0-9-]*\))$/\1 \2/p' CHANGELOG.md > "$out/changes"
while IFS= read -r line; do
  case "$line" in
    "varrowby ("*) entry=$(sed 's/^varrowby (\([^)]*\)).*/\1/' <<<"$line") ;;
    " -- "*) echo "$entry $(date -u -d "$(sed 's/.*>  //' <<<"$line")" +%F)" ;;
  esac
done < packaging/debian/changelog > "$out/debian-changes"
if ! diff -u --label CHANGELOG.md --label packaging/debian/changelog "$out/changes" \
    "$out/debian-changes" >&2; then
  echo "check: CHANGELOG.md and packaging/debian/changelog tell different releases" >&2
  status=1
fi
if [ "$(head -n 1 "$out/changes")" != "$version $date" ]; then
  echo "check: CMakeLists.txt says $version of $date, the newest change is" \
    "'$(head -n 1 "$out/changes")'" >&2
  status=1
fi

[ $status -eq 0 ] &&
  echo "check: formatting, Qt-free core, layering, generated tables, licences and versions are fine"
exit $status
