# undo beside a reader, a writer and another undo, each race run hundreds
# of times: every status is checked against the records left, and nothing
# is lost, torn or doubled.
# Hundreds of runs of real commands, whose syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
RUNS=${RACE_RUNS:-300}

rows a 3 > a.csv
rows b 4 > b.csv
rows s 5 > start.csv
start_records=$(lines_of start.csv)
a_records=$(lines_of a.csv)
start_b=$(lines_of start.csv b.csv)
a_b=$(lines_of a.csv b.csv)

# undo of a replace beside an append and an export. Whichever writer goes
# first, both say 0: undo first puts the start back and the append adds to
# it; the append first is then what undo takes back. The export sees one
# whole state of them.
bad=0
for run in $(seq 1 "$RUNS"); do
  rm -f T.*
  "$CSV" create t start.csv > /dev/null
  "$CSV" import t a.csv --replace
  "$CSV" undo t > out.u 2> err.u &
  "$CSV" import t b.csv 2> err.i &
  "$CSV" export t --lf > seen.csv 2> err.e &
  wait %1; su=$?
  wait %2; si=$?
  wait %3; se=$?
  now=$(records)
  seen=$(tail -n +2 seen.csv | sort)
  if [ "$su$si$se" != 000 ] || { [ "$now" != "$start_b" ] && [ "$now" != "$a_records" ]; } ||
     { [ "$now" == "$start_b" ] && ! grep -q "before import --replace" out.u; } ||
     { [ "$now" == "$a_records" ] && ! grep -q "before import," out.u; } ||
     { [ "$seen" != "$a_records" ] && [ "$seen" != "$start_records" ] &&
       [ "$seen" != "$start_b" ] && [ "$seen" != "$a_b" ]; }; then
    bad=$((bad + 1))
    echo "# run $run: undo $su, import $si, export $se; records:" $now; cat err.u err.i err.e
  fi
  ls T.* | grep -qv '^T\.\(FLD\|DBS\|UND\|UN0\|UN1\)$' && { bad=$((bad + 1)); echo "# left:" T.*; }
done
check "undo beside an append and an export, $RUNS runs" [ "$bad" -eq 0 ]

# Two undos at once: each waits for the other, the second gives back what
# the first took, both say 0, and the records are the replace's again.
bad=0
for run in $(seq 1 "$RUNS"); do
  rm -f T.*
  "$CSV" create t start.csv > /dev/null
  "$CSV" import t a.csv --replace
  "$CSV" undo t > out.1 2> err.1 &
  "$CSV" undo t > out.2 2> err.2 &
  wait %1; s1=$?
  wait %2; s2=$?
  now=$(records)
  if [ "$s1$s2" != 00 ] || [ "$now" != "$a_records" ] ||
     [ "$(cat out.1 out.2 | grep -c 'put back as they were before import --replace')" != 1 ]; then
    bad=$((bad + 1))
    echo "# run $run: undo $s1 and $s2; records:" $now; cat err.1 err.2 out.1 out.2
  fi
done
check "two undos at once, $RUNS runs" [ "$bad" -eq 0 ]
finish
