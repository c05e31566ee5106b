# A writer killed while another waits, the way ($WAY: append or replace)
# run half of $RUNS times, the odd runs or the even ($HALF: 1 or 2), for
# csv_races_killed_*_test.sh (sourced after lib.sh): the status of the one
# that waited is checked against the records it leaves. Each half is a test
# of its own, so that the halves run side by side.
rows s 5 > start.csv

# A writer killed in the middle of its change while another waits for the
# lock: the one that waited settles what the killed one left, under its own
# lock, before its first byte. What a killed replace (of a hard-linked record
# file, copied in place under its journal) and a killed append leave is
# taken once from a real kill; then, each run, a program holds the lock as
# the killed writer did while it lived, the second writer opens the
# database and waits, and the holder goes.
awk 'BEGIN { print "name,city"; for (i = 1; i <= 2000000; i++) printf "big%07d,c%d\n", i, i % 7 }' > big.csv
rows w 1 > w.csv
fresh() {
  rm -f T.* OTHER.DBS
  "$CSV" create t start.csv --min-width 10
}
way=$WAY
# The record file's bytes as each end leaves them, made without a kill.
fresh
"$CSV" import t w.csv
cp T.DBS old.dbs
fresh
if [ $way == replace ]; then "$CSV" import t big.csv --replace; else "$CSV" import t big.csv; fi
"$CSV" import t w.csv
cp T.DBS new.$way.dbs
journal=T.APJ
[ $way == replace ] && journal=T.RPJ
for try in $(seq 1 20); do
  fresh
  ln T.DBS OTHER.DBS
  if [ $way == replace ]; then
    "$CSV" import t big.csv --replace 2> /dev/null &
  else
    "$CSV" import t big.csv 2> /dev/null &
  fi
  killed=$!
  # Watched as long as the import lives, however slow the build: its
  # journal comes before its end.
  while kill -0 $killed 2> /dev/null; do
    for _ in $(seq 1 200); do [ -e $journal ] && break 2; done
    sleep 0.01
  done
  kill -9 $killed 2> /dev/null
  wait $killed 2> /dev/null
  [ -e $journal ] && break
done
check "$way: a kill in the change" [ -e $journal ]
rm -rf left.$way
mkdir left.$way
cp T.* left.$way/
bad=0
for run in $(seq "$HALF" 2 $((RUNS / 2))); do
  rm -f T.* OTHER.DBS
  cp left.$way/* .
  ln T.DBS OTHER.DBS
  flock -x T.DBS sleep 0.1 &
  holder=$!
  while flock -n -s T.DBS true; do :; done
  "$CSV" import t w.csv 2> err.w
  sw=$?
  wait $holder
  if [ "$sw" != 0 ] || { ! cmp -s T.DBS old.dbs && ! cmp -s T.DBS new.$way.dbs; } ||
    ! "$CSV" check t > /dev/null 2>&1 || ! cmp -s T.DBS OTHER.DBS || [ -e T.APJ ] || [ -e T.RPJ ] ||
    [ -e T.IMP ]; then
    bad=$((bad + 1))
    echo "# killed writer run $run ($way): $sw: $(cat err.w)"
  fi
done
check "a killed $way while another writer waits: settled first, nothing lost or doubled" [ "$bad" == 0 ]
