# Two writers at once, readers in loops beside writers, and a writer killed
# while another waits, each run hundreds of times: every command's status is
# checked against the records it leaves. A writer that says 0 has its change
# on disk, one that says 1 has none of it there, and nothing is ever lost,
# torn or doubled.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
RUNS=${RACE_RUNS:-300}

rows a 3 > a.csv
rows b 4 > b.csv
rows s 5 > start.csv

# Two replaces at once: the last one's rows are the records, each says 0.
bad=0
for run in $(seq 1 "$RUNS"); do
  rm -f T.*
  "$CSV" create t start.csv
  "$CSV" import t a.csv --replace 2> err.a &
  "$CSV" import t b.csv --replace 2> err.b &
  wait %1; sa=$?
  wait %2; sb=$?
  now=$(records)
  if [ "$sa$sb" != 00 ] || { [ "$now" != "$(lines_of a.csv)" ] && [ "$now" != "$(lines_of b.csv)" ]; }; then
    bad=$((bad + 1))
    echo "# replace/replace run $run: $sa $sb: $(cat err.a err.b)"
  fi
done
check "two replaces: both done, the records one's rows" [ "$bad" == 0 ]

# Two appends at once, and an append beside a delete: the records are the
# start's with each done change made once.
bad=0
for run in $(seq 1 "$RUNS"); do
  rm -f T.*
  "$CSV" create t start.csv
  if [ $((run % 2)) == 0 ]; then
    "$CSV" import t a.csv 2> err.a &
    "$CSV" import t b.csv 2> err.b &
    wait %1; sa=$?
    wait %2; sb=$?
    want=$( (lines_of start.csv; lines_of a.csv; lines_of b.csv) | sort)
  else
    "$CSV" import t a.csv 2> err.a &
    "$CSV" delete t --where 'NAME EQ s003' > /dev/null 2> err.b &
    wait %1; sa=$?
    wait %2; sb=$?
    want=$( (lines_of start.csv | grep -v '^s003,'; lines_of a.csv) | sort)
  fi
  if [ "$sa$sb" != 00 ] || [ "$(records)" != "$want" ] || ! "$CSV" check t > /dev/null; then
    bad=$((bad + 1))
    echo "# append run $run: $sa $sb: $(cat err.a err.b)"
  fi
done
check "two appends, and an append beside a delete: each done once" [ "$bad" == 0 ]

# Pipelines that replace the records in place, beside two check loops and
# an export loop: no pipeline and no reader is refused, nothing is lost.
rm -f T.*
rows p 300 > people.csv
"$CSV" create t people.csv
want=$(records)
(for i in $(seq 1 100000); do "$CSV" check t > /dev/null 2>> readers.err || echo x >> refused; done) &
c1=$!
(for i in $(seq 1 100000); do "$CSV" check t > /dev/null 2>> readers.err || echo x >> refused; done) &
c2=$!
(for i in $(seq 1 100000); do "$CSV" export t > /dev/null 2>> readers.err || echo x >> refused; done) &
e1=$!
refused_pipelines=0 lost=0
for run in $(seq 1 "$RUNS"); do
  bash -c "set -o pipefail; '$CSV' export t | cat | '$CSV' import t - --replace" 2>> pipes.err ||
    refused_pipelines=$((refused_pipelines + 1))
  [ "$(records)" == "$want" ] || lost=$((lost + 1))
done
kill $c1 $c2 $e1 2> /dev/null
wait $c1 $c2 $e1 2> /dev/null
check "pipelines beside readers: none refused" [ "$refused_pipelines" == 0 ]
check "pipelines beside readers: nothing lost" [ "$lost" == 0 ]
check "readers beside pipelines: none refused" [ ! -e refused ]
[ -e refused ] && head -5 readers.err
[ "$refused_pipelines" == 0 ] || head -5 pipes.err

# A pipeline that replaces the records with their own export, beside an
# import that is still reading its input when the pipeline starts: no
# command waits for anything while it reads its input, so neither waits on
# the other in a circle (the export holds the readers' lock while its pipe
# is full, and the pipeline's import reads the pipe whole first). Both say
# 0 well within the wait, and the records are the old ones, with the
# import's rows or without them, as the two came in turn.
rows q 20000 > many.csv
rows m 20000 > more.csv
gave_up=0 bad=0
for run in $(seq 1 $((RUNS / 3))); do
  rm -f T.*
  "$CSV" create t many.csv
  "$CSV" import t more.csv --wait 20 2> err.m &
  other=$!
  bash -c "set -o pipefail; '$CSV' export t | '$CSV' import t - --replace --wait 20" 2> err.p
  sp=$?
  wait $other
  sm=$?
  grep -q "gave up" err.p err.m && gave_up=$((gave_up + 1))
  now=$(records)
  if [ "$sp$sm" != 00 ] || { [ "$now" != "$(lines_of many.csv)" ] &&
    [ "$now" != "$( (lines_of many.csv; lines_of more.csv) | sort)" ]; }; then
    bad=$((bad + 1))
    echo "# pipeline beside an import, run $run: $sp $sm: $(cat err.p err.m)"
  fi
done
check "a pipeline replacing the records beside an import: no wait in a circle" [ "$gave_up" == 0 ]
check "a pipeline replacing the records beside an import: both done, nothing torn" [ "$bad" == 0 ]

# Two creates of one name at once, one of rows that fail: the one that
# gives up takes only its own files away, never the other's, so the other
# made the database whole or was told that another create was at work.
rows g 2000 > good.csv
(cat good.csv; printf 'x,y,z\n') > bad.csv
bad=0
for run in $(seq 1 "$RUNS"); do
  rm -f U.*
  "$CSV" create u bad.csv 2> err.a &
  failing=$!
  "$CSV" create u good.csv 2> err.g
  sg=$?
  wait $failing
  sa=$?
  if [ "$sg" == 0 ]; then
    made=$("$CSV" export u --lf | tail -n +2 | sort)
    if [ "$sa" != 1 ] || [ "$made" != "$(lines_of good.csv)" ]; then
      bad=$((bad + 1))
      echo "# two creates, run $run: $sa $sg: $(cat err.a err.g)"
    fi
  elif ! grep -q "another create of the database is at work" err.g || [ "$sa" != 1 ]; then
    bad=$((bad + 1))
    echo "# two creates, run $run: $sa $sg: $(cat err.a err.g)"
  fi
done
check "two creates at once: the failing one takes nothing of the other's" [ "$bad" == 0 ]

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
for way in append replace; do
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
    for _ in $(seq 1 500); do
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
done
bad=0
for run in $(seq 1 "$RUNS"); do
  way=append
  [ $((run % 2)) == 0 ] && way=replace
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
check "a writer killed while another waits: settled first, nothing lost or doubled" [ "$bad" == 0 ]
finish
