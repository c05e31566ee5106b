# Changing records the way users of csvkit, Miller and sed do: the database
# exported, through a filter, and imported in place of itself, 100 times
# through each filter. The import reads its whole input before it takes the
# records, so the export feeding it is always done first: nothing is
# refused and nothing is lost.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")

{
  printf 'name,city\n'
  for i in $(seq 1 300); do printf 'n%03d,%s\n' "$i" "$([ $((i % 3)) = 0 ] && echo x || echo Oslo)"; done
} > people.csv
filters=(
  "grep -v ',x'"
  "mlr --csv filter '\$CITY != \"x\"'"
  "mlr --csv sort -f NAME"
  "csvgrep -c CITY -m x -i"
  "awk -F, '\$2 !~ /^x/'"
  "sed 's/Oslo/OSLO/'"
)
for filter in "${filters[@]}"; do
  rm -f P.FLD P.DBS
  "$CSV" create p people.csv
  bash -c "'$CSV' export p | $filter | '$CSV' import p - --replace" 2> err
  want=$("$CSV" export p)
  refused=0 lost=0
  for run in $(seq 2 100); do
    bash -c "set -o pipefail; '$CSV' export p | $filter | '$CSV' import p - --replace" 2> err ||
      refused=$((refused + 1))
    [ "$("$CSV" export p)" == "$want" ] || lost=$((lost + 1))
  done
  check "$filter: nothing refused" [ "$refused" == 0 ]
  check "$filter: nothing lost" [ "$lost" == 0 ]
  case $filter in
    *sort* | sed*) records=300 ;;
    *) records=200 ;;
  esac
  check "$filter: the filter's records" [ "$(echo "$want" | wc -l)" == $((records + 1)) ]
done
finish
