# A person on a screen blocks nobody: beside it, hundreds of rounds of
# export, check, import and delete --where, none of them allowed to wait
# (--wait=0), every status 0 and the records as the round leaves them; then
# the screen goes on with the file as it is. For screens_beside_*_test.sh,
# sourced after lib.sh, with the database T made (five records, and zed
# where $WITH_ZED is set, as Add leaves it) and the program started at the
# menu.
RUNS=${RACE_RUNS:-300}
rows s 5 > start.csv
[ -n "${WITH_ZED:-}" ] && printf 'zed,c9\n' >> start.csv
printf 'name,city\nx001,c1\n' > one.csv
"$CSV" create t start.csv > /dev/null

# beside WHAT: the rounds, each adding x001 and taking it away again, so
# that the records are what they were before the rounds.
beside() {
  local bad=0 want run
  want=$(records)
  for run in $(seq 1 "$RUNS"); do
    "$CSV" export t --wait=0 -o out.csv 2> err || { bad=$((bad + 1)); cat err; }
    "$CSV" check t --wait=0 > /dev/null 2> err || { bad=$((bad + 1)); cat err; }
    "$CSV" import t one.csv --wait=0 2> err || { bad=$((bad + 1)); cat err; }
    "$CSV" delete t --where 'NAME EQ x001' --wait=0 > /dev/null 2> err || { bad=$((bad + 1)); cat err; }
    [ "$(records)" == "$want" ] || { bad=$((bad + 1)); echo "# run $run:" $(records); }
  done
  check "$RUNS rounds beside $1, none refused" [ "$bad" -eq 0 ]
}

start 80 25
