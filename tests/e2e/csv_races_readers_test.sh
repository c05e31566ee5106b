# Readers in loops beside writers, run hundreds of times: no reader and no
# writer is refused, none waits on another in a circle, and the records are
# always whole.
# Hundreds of runs of real commands, whose syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
RUNS=${RACE_RUNS:-300}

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
finish
