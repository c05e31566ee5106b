# cmake --install puts the program, the CSV tool and their manual pages under
# the prefix (compressed), with the README beside, and the pages format
# without a warning.
source "$(dirname "$0")/lib.sh" "$1"

build=$(dirname "$BIN")
source_dir=$(cd "$E2E/../.." && pwd)
cmake --install "$build" --prefix "$WORK/prefix" >/dev/null
check "binary installed" [ -x "$WORK/prefix/bin/quartole" ]
check "manual page installed" cmp -s <(zcat "$WORK/prefix/share/man/man1/quartole.1.gz") "$source_dir/doc/quartole.1"
warnings=$(groff -man -Tutf8 -ww -z "$source_dir/doc/quartole.1" 2>&1)
check "manual page formats cleanly" [ -z "$warnings" ]
page=$(MANWIDTH=80 man "$WORK/prefix/share/man/man1/quartole.1.gz" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION "THE MENU" KEYS FILES PRINTING TERMINAL LIMITS "EXIT STATUS"; do
  check "manual page has $section" grep -q "^$section" <<< "$page"
done

# The CSV tool beside it, with its own page.
check "quartole-csv installed" [ -x "$WORK/prefix/bin/quartole-csv" ]
check "its manual page installed" \
  cmp -s <(zcat "$WORK/prefix/share/man/man1/quartole-csv.1.gz") "$source_dir/doc/quartole-csv.1"
warnings=$(groff -man -Tutf8 -ww -z "$source_dir/doc/quartole-csv.1" 2>&1)
check "its manual page formats cleanly" [ -z "$warnings" ]
page=$(MANWIDTH=80 man "$WORK/prefix/share/man/man1/quartole-csv.1.gz" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
  check "its manual page has $section" grep -q "^$section" <<< "$page"
done
check "the README as documentation" cmp -s "$WORK/prefix/share/doc/quartole/README.md" "$source_dir/README.md"
finish
