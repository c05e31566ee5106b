# Two creates of one name at once, run hundreds of times.
# Hundreds of runs of real commands, whose syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
RUNS=${RACE_RUNS:-300}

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
finish
