#!/usr/bin/env bash
# Checks the Debian package that `make deb` made: lintian finds no error in
# it, and both programs, unpacked into a scratch folder, run from there.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls quartole_*.deb)
lintian --fail-on error "$deb"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for program in quartole quartole-csv; do
  "$scratch/usr/bin/$program" --version
done
test -s "$scratch/usr/share/man/man1/quartole.1.gz"
test -s "$scratch/usr/share/doc/quartole/README.md"
echo "$deb: checked"
