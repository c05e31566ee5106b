# Two writers at once, run hundreds of times: every command's status is
# checked against the records it leaves. A writer that says 0 has its change
# on disk, one that says 1 has none of it there, and nothing is ever lost,
# torn or doubled.
# Hundreds of runs of real commands, whose syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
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
finish
