#!/usr/bin/env bash
# quartole-csv beside the sqlite3 shell on the same rows: a million records
# of 100 bytes (ten fields of ten) imported from CSV and exported to CSV,
# every export into a file; and Miller's cat of the same CSV, where Miller
# is installed. Peak memory from /usr/bin/time where it is there.
# Usage: csv_bench.sh TOOL
set -euo pipefail
TOOL=$(readlink -f "$1")
ROWS=${ROWS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk -v rows="$ROWS" 'BEGIN {
  print "f0,f1,f2,f3,f4,f5,f6,f7,f8,f9"
  for (i = 0; i < rows; i++) {
    line = ""
    for (f = 0; f < 10; f++) line = line (f ? "," : "") sprintf("%c%09d", 97 + (i + f) % 26, (i * 7 + f) % 1000000000)
    print line
  }
}' > rows.csv

# run LABEL CMD...: seconds and peak KiB of one command.
run() {
  local label=$1
  shift
  local start end kib=-
  start=$(date +%s.%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o mem "$@" > /dev/null
    kib=$(cat mem)
  else
    "$@" > /dev/null
  fi
  end=$(date +%s.%N)
  printf '| %-34s | %7.3f | %8s |\n' "$label" "$(awk "BEGIN { print $end - $start }")" "$kib"
}

echo "| $ROWS rows of 100 bytes            |       s | peak KiB |"
echo "|---|---:|---:|"
run "quartole-csv create (import)" "$TOOL" create bench rows.csv
run "sqlite3 .import --csv" sqlite3 bench.sqlite ".import --csv rows.csv t"
run "quartole-csv export" "$TOOL" export bench -o out.csv
run "sqlite3 .mode csv export" sqlite3 -csv -header bench.sqlite ".once sqlite.csv" "select * from t;"
if command -v mlr > /dev/null; then
  run "mlr --icsv --ocsv cat" bash -c "mlr --icsv --ocsv cat rows.csv > mlr.csv"
fi
run "quartole-csv import (append)" "$TOOL" import bench rows.csv
cmp -s <(tail -n +2 out.csv | tr -d '\r') <(tail -n +2 rows.csv) && echo "export matches the input rows"
