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

# Includes name their folder from the project root, and the layering runs one way:
# common/ includes only itself, page/ and lines/ include neither cli/ nor app/, and cli/
# does not include app/.
if git ls-files '*.cpp' '*.h' | xargs grep -nE '#include "[^/"]*"' | grep -v '\.moc"'; then
  echo "check: an include does not name its folder (write \"page/html_tree.h\")" >&2
  status=1
fi
if git ls-files common | xargs grep -nE '#include "' | grep -v '#include "common/' ||
   git ls-files page lines cli | xargs grep -nE '#include "(cli|app)/' | grep -v '^cli/[^:]*:[0-9]*:#include "cli/'; then
  echo "check: an include runs against the layering (common <- page, lines <- cli, app)" >&2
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

[ $status -eq 0 ] && echo "check: formatting, Qt-free core, layering and generated tables are fine"
exit $status
