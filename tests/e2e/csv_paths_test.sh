# quartole-csv off the main road: outputs that are devices, pipes and
# FIFOs; inputs that are streams; an import stopped by kill -9 or by a
# signal; values and headers of any size; the command line's mistakes.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")

status_of() { "$@" > out 2> err; echo $?; }
printf 'name,city\nann,rome\nbo,oslo\n' > people.csv
"$CSV" create people people.csv

# Outputs of every kind.
check "standard output through a pipe" [ "$("$CSV" export people -o /dev/stdout | wc -c)" == 30 ]
check "- is standard output" [ "$("$CSV" export people -o - | wc -c)" == 30 ]
if [ "$(id -u)" == 0 ]; then
  check "/dev/null as root" [ "$(status_of "$CSV" export people -o /dev/null)" == 0 ]
  check "/dev/null stays a device" test -c /dev/null
fi
mkfifo out.fifo
cat out.fifo > from_fifo &
check "into a FIFO" [ "$(status_of "$CSV" export people -o out.fifo)" == 0 ]
wait
check "the FIFO's reader has it all" [ "$(wc -c < from_fifo)" == 30 ]
check "and it is still a FIFO" test -p out.fifo
check "the database's own file refused" [ "$(status_of "$CSV" export people -o PEOPLE.DBS)" == 1 ]
check "and left alone" [ "$(cat PEOPLE.DBS)" == "annromebo oslo" ]

# Inputs that are streams, read once.
check "create from a pipe" [ "$(printf 'Name,City\nAnn,Oslo\n' | "$CSV" create s - 2>&1; cat S.DBS)" == "AnnOslo" ]
check "import from /dev/stdin" \
  [ "$(printf 'name,city\nBo,Rome\n' | "$CSV" import s /dev/stdin 2>&1; cat S.DBS)" == "AnnOsloBo Rome" ]
check "import from <(...)" \
  [ "$("$CSV" import s <(printf 'name,city\nCy,Lima\n') 2>&1; cat S.DBS)" == "AnnOsloBo RomeCy Lima" ]
mkfifo in.fifo
printf 'name,city\nDi,Nice\n' > in.fifo &
check "import from a FIFO" [ "$(status_of "$CSV" import s in.fifo)" == 0 ]
wait
check "its rows kept" [ "$(tail -c 7 S.DBS)" == "Di Nice" ]

# A big append stopped outright, and by a signal: the next opener undoes it,
# and nothing is left beside.
printf 'key,rest\n' > big.csv
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "%09d,r%d\n", i, i }' >> big.csv
printf 'key,rest\n000000001,x\n' | "$CSV" create big - --width rest=60
before=$(stat -c %s BIG.DBS)
for way in KILL TERM INT; do
  "$CSV" import big big.csv 2> err &
  importer=$!
  # Once the records are being appended.
  for _ in $(seq 1 2000); do [ -s BIG.APJ ] && break; sleep 0.002; done
  sleep 0.02
  kill -"$way" "$importer"
  wait "$importer"
  code=$?
  case $way in
    KILL) check "killed outright: status 137" [ "$code" == 137 ] ;;
    TERM) check "SIGTERM: status 143" [ "$code" == 143 ]
          check "SIGTERM: nothing beside but the journal" bash -c '! ls BIG.IMP 2> /dev/null' ;;
    INT) check "SIGINT: status 130" [ "$code" == 130 ] ;;
  esac
  "$CSV" check big > /dev/null
  check "$way: the next opener cut the append back" [ "$(stat -c %s BIG.DBS)" == "$before" ]
  check "$way: nothing left beside" [ -z "$(ls BIG.* | grep -v 'BIG.FLD\|BIG.DBS')" ]
done

# Sizes that must not cost memory or time: one value of 100 MB, with no
# more than 64 MB to the process; a header of a million columns.
{ printf 'name\n'; head -c 100000000 /dev/zero | tr '\0' 'x'; printf '\n'; } > huge.csv
check "a 100 MB value: refused" [ "$(prlimit --as=$((65536 * 1024)) -- "$CSV" import people huge.csv 2> err; echo $?)" == 1 ]
check "a 100 MB value: said shortly" [ "$(cat err)" == "quartole-csv: huge.csv:2: a value of more than 1048576 bytes" ]
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "c%d,", i; print "end" }' > wide.csv
check "a million columns: refused at once" [ "$(timeout 20 "$CSV" create wide wide.csv 2> err; echo $?)" == 1 ]
check "a million columns: said" [ "$(cat err)" == "quartole-csv: wide.csv:1: 1000001 columns, at most 10" ]

# Memory that runs out: at every limit, what escapes is said in one line,
# with status 1 (never that the value, of less than a megabyte, is too
# long), and nothing is left beside the database. The limit is the
# program's alone (prlimit); a round where the loader could not map its
# libraries never started it, and is not counted. (Not in the coverage
# build, whose counters need memory of their own to be written.)
if [ -z "${QUARTOLE_COVERAGE_BUILD:-}" ]; then
{ printf 'name,city\n'; head -c 900000 /dev/zero | tr '\0' 'x'; printf ',oslo\n'; } > long.csv
stopped=0 started=0
for limit in $(seq 2000 200 12000) 16000 24000; do
  code=$(prlimit --as=$((limit * 1024)) -- "$CSV" import people long.csv 2> err; echo $?)
  grep -q "error while loading shared libraries" err && continue
  started=$((started + 1))
  grep -q '^quartole-csv: stopped: std::bad_alloc$' err && stopped=$((stopped + 1))
  # iconv says a conversion it had no memory to load is unknown: the one
  # status 2 that is not ours to tell apart, said with the usage line.
  lines=1
  if [ "$code" == 2 ] && grep -q "'UTF-8' names no character set" err; then code=1 lines=2; fi
  check "at $limit KiB: status 1, never a crash" [ "$code" == 1 ]
  check "at $limit KiB: said in one line, not as a value too long" \
    [ "$(wc -l < err)" == "$lines" -a -z "$(grep 'a value of more than' err)" ]
  check "at $limit KiB: nothing left beside" [ -z "$(ls PEOPLE.* | grep -v 'PEOPLE.FLD\|PEOPLE.DBS')" ]
done
echo "# the program started at $started of the limits"
check "the program started at most limits" [ "$started" -ge 25 ]
check "memory running out was met and said" [ "$stopped" -gt 0 ]
fi

# A journal planted beside a database is never acted on through a link,
# nor where it does not fit: refused, named, and nothing changed.
cp PEOPLE.DBS people.before
ln -s people.before PEOPLE.APJ
check "a linked journal: refused" [ "$(status_of "$CSV" check people)" == 1 ]
check "a linked journal: named" [ "$(cat err)" == "quartole-csv: PEOPLE.APJ: a link, which is never followed" ]
rm PEOPLE.APJ
printf 'QJR1A' > PEOPLE.APJ
check "a journal cut short: taken for none" [ "$(status_of "$CSV" check people)" == 0 ]
check "and removed" [ ! -e PEOPLE.APJ ]
check "the records as they were" cmp PEOPLE.DBS people.before

# The command line's mistakes: exit status 2, the wrong argument named.
check "an option in a cluster" [ "$(status_of "$CSV" export people -xyz)" == 2 ]
check "names the option" [ "$(head -1 err)" == "quartole-csv: unknown option '-x'" ]
check "an unknown command" [ "$(status_of "$CSV" frob people)" == 2 ]
check "says so" [ "$(head -1 err)" == "quartole-csv: unknown command 'frob'" ]
check "a name no database has" [ "$(status_of "$CSV" check 'a/b')" == 2 ]
check "a width out of range" [ "$(status_of "$CSV" create w people.csv --width name=61)" == 2 ]
check "a separator beyond ASCII" [ "$(status_of "$CSV" import people people.csv -d é)" == 2 ]
check "says the rule" [ "$(head -1 err)" == "quartole-csv: --delimiter: 'é' is not one ASCII character to separate values" ]
check "a value to an option that takes none" [ "$(status_of "$CSV" export people --lf=3)" == 2 ]
check "says so" [ "$(head -1 err)" == "quartole-csv: option '--lf' takes no value" ]
check "a failed command before the pipe" \
  [ "$(set +o pipefail; cat no-such-file.csv 2> /dev/null | "$CSV" import people - --replace 2> err; echo $?)" == 1 ]
check "is refused" [ "$(cat err)" == "quartole-csv: stdin: no header row" ]
check "and changes nothing" [ "$("$CSV" export people | wc -l)" -gt 1 ]
finish
