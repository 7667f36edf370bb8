#!/usr/bin/env bash
# House rules that a compiler does not check: formatting, a core without Qt, and
# generated tables that match their generator.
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
if git ls-files common page lines cli | xargs grep -nE '#include *<Q|Qt6::|find_package\(Qt' ; then
  echo "check: Qt appears outside app/ and tests/" >&2
  status=1
fi

# Generated tables are up to date.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 tools/gen_tables.py --out "$out"
for table in unicode_tables.inc named_refs.inc; do
  if ! cmp -s "$out/$table" "page/$table"; then
    echo "check: page/$table differs from what tools/gen_tables.py makes" >&2
    status=1
  fi
done

[ $status -eq 0 ] && echo "check: formatting, Qt-free core and generated tables are fine"
exit $status
