#!/usr/bin/env bash
# The unit tests that take another way for root, who reads and writes any
# file whatever its mode, run once more as nobody where the suite runs as
# root (as CI does), so that their unprivileged branch is tested too.
# Usage: tests/run_unprivileged.sh BUILD_DIR
set -euo pipefail
[ "$(id -u)" == 0 ] || exit 0
tests=(
  CreateTest.ReadOnlyDefinitionFileKeepsTheRecords
  JournalTest.OnTheDiskLinksFifosAndUnreadableJournalsAreRefused
)
# A copy nobody may run, outside a build folder they may not reach.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1/quartole_tests" "$dir/"
chmod 755 "$dir" "$dir/quartole_tests"
cd /tmp
filter=$(IFS=:; echo "${tests[*]}")
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp \
  "$dir/quartole_tests" --gtest_filter="$filter" --gtest_brief=1
