#!/usr/bin/env bash
# quartole-csv beside the sqlite3 shell on the same rows: a million records
# of 100 bytes (ten fields of ten) imported from CSV and exported to CSV,
# every export into a file; and Miller's cat of the same CSV, where Miller
# is installed; then names and cities with accents against the same rows
# without. Peak memory from /usr/bin/time where it is there.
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

# timed RUNS LABEL SETUP CMD...: the best of RUNS runs of a command, SETUP
# run before each (a database made anew, say), and the last one's peak KiB.
timed() {
  local runs=$1 label=$2 setup=$3 seconds=99 kib=- start end
  shift 3
  for ((k = 0; k < runs; k++)); do
    eval "$setup"
    start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -f %M -o mem "$@" > /dev/null
      kib=$(cat mem)
    else
      "$@" > /dev/null
    fi
    end=$(date +%s.%N)
    seconds=$(awk "BEGIN { t = $end - $start; print (t < $seconds ? t : $seconds) }")
  done
  printf '| %-34s | %7.3f | %8s |\n' "$label" "$seconds" "$kib"
}
# run LABEL CMD...: one run. best LABEL SETUP CMD...: the best of three.
run() { timed 1 "$1" : "${@:2}"; }
best() { timed 3 "$@"; }

echo "| $ROWS rows of 100 bytes            |       s | peak KiB |"
echo "|---|---:|---:|"
run "quartole-csv create (import)" "$TOOL" create bench rows.csv
run "sqlite3 .import --csv" sqlite3 bench.sqlite ".import --csv rows.csv t"
run "quartole-csv export" "$TOOL" export bench -o out.csv
run "sqlite3 .mode csv export" sqlite3 -csv -header bench.sqlite ".once sqlite.csv" "select * from t;"
if command -v mlr > /dev/null; then
  run "mlr --icsv --ocsv cat" bash -c "mlr --icsv --ocsv cat rows.csv > mlr.csv"
fi
run "quartole-csv export --sort f3,f1:d" "$TOOL" export bench --sort f3,f1:d -o sorted.csv
run "sqlite3 ORDER BY f3, f1 DESC" sqlite3 -csv -header bench.sqlite ".once sqlite-sorted.csv" "select * from t order by f3 collate nocase, f1 collate nocase desc;"
if command -v mlr > /dev/null; then
  run "mlr sort -c f3 -cr f1" bash -c "mlr --icsv --ocsv sort -c f3 -cr f1 rows.csv > mlr-sorted.csv"
fi
run "quartole-csv sort f3 f1:d (in place)" "$TOOL" sort bench f3 f1:d
cmp -s <(tail -n +2 sorted.csv) <("$TOOL" export bench | tail -n +2) && echo "sort and export --sort give one order"
run "quartole-csv import (append)" "$TOOL" import bench rows.csv
cmp -s <(tail -n +2 out.csv | tr -d '\r') <(tail -n +2 rows.csv) && echo "export matches the input rows"

# Names and cities as their users write them, most rows with a letter
# beyond ASCII, into a CP850 database; and the same rows with every accent
# taken off, which the accented ones are held to.
people() {
  awk -v rows="$ROWS" 'BEGIN {
    split("Müller José Zoë François Björn Åsa Jürgen Renée Inés Anna John Maria Peter Sören Ömer Chloé Núria Gaël Ana Léa", first, " ")
    split("Müller Gonçalves Sánchez Ångström Smith Jørgensen Fernández Öztürk Brontë García Lefèvre Nuñez Weiß Jones Brown Häkkinen Çelik Rossi Dubois Kühn", last, " ")
    split("Zürich São_Paulo Köln Málaga Besançon Göteborg Genève Reykjavík Oslo London München Córdoba Århus Düsseldorf Bogotá Paris Lyon Zaragoza Tromsø Málmö", city, " ")
    print "first,last,city,zip,phone"
    seed = 1
    for (i = 0; i < rows; i++) {
      seed = (seed * 1103515245 + 12345) % 2147483648
      line = first[seed % 20 + 1] "," last[int(seed / 20) % 20 + 1] "," city[int(seed / 400) % 20 + 1]
      line = line "," sprintf("%05d", seed % 100000) ",+41 " sprintf("%09d", seed % 1000000000)
      print line
    }
  }' | sed 's/_/ /g' | if [ "$1" == 1 ]; then iconv -f UTF-8 -t ASCII//TRANSLIT; else cat; fi
}
people 0 > accented.csv
people 1 > plain.csv
echo
echo "| $ROWS rows of names and cities     |       s | peak KiB |"
echo "|---|---:|---:|"
fresh() { rm -f "${1^^}".*; }
anew() { fresh "$1"; "$TOOL" create "$1" "$2" --codepage=CP850 -q; }
best "quartole-csv create, accented" "fresh acc" "$TOOL" create acc accented.csv --codepage=CP850
best "quartole-csv create, no accents" "fresh plain" "$TOOL" create plain plain.csv --codepage=CP850
best "quartole-csv import, accented" "anew acc accented.csv" "$TOOL" import acc accented.csv
best "quartole-csv import, no accents" "anew plain plain.csv" "$TOOL" import plain plain.csv
best "quartole-csv export, accented" ":" "$TOOL" export acc -o acc.csv
best "sqlite3 .import --csv, accented" "rm -f acc.sqlite" sqlite3 acc.sqlite ".import --csv accented.csv t"
if command -v mlr > /dev/null; then
  best "mlr --icsv --ocsv cat, accented" ":" bash -c "mlr --icsv --ocsv cat accented.csv > mlr-acc.csv"
fi

# The changes that replace records keep the version before them for undo,
# by a name given to the old record file: no copy beside the one each
# writes anyway. Each run starts from the same accented records, with the
# version the run before kept still there, as after any change.
echo
echo "| $ROWS records, the version before kept |       s | peak KiB |"
echo "|---|---:|---:|"
anew acc accented.csv
cp ACC.DBS acc.base
again() { cp acc.base ACC.DBS; }
best "quartole-csv import --replace" again "$TOOL" import acc accented.csv --replace -q
best "quartole-csv delete --where" again "$TOOL" delete acc --where "CITY EQ Oslo" -q
best "quartole-csv sort city last:d" again "$TOOL" sort acc city last:d -q
