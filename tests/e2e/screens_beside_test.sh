# A person on the Add, Display, Edit and Sort screens blocks nobody: beside
# each, hundreds of rounds of export, check, import and delete --where, none
# of them allowed to wait (--wait=0), every status 0 and the records as the
# round leaves them; then the screen goes on with the file as it is.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
RUNS=${RACE_RUNS:-300}

rows s 5 > start.csv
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
keys 2; wait_for "FILE NAME:"; literal "t"; keys Enter
check "the Add form" wait_for "RECORD NUMBER 6"
beside "the Add form"
literal "zed"; keys Enter; literal "c9"; keys Enter
check "the next form" wait_for "RECORD NUMBER 7"
keys F1
check "back at the menu after Add" wait_for "Selection ->"
check "the record added after the rounds" eval '[ "$("$CSV" export t --lf | tail -1)" == "zed,c9" ]'

keys 4; wait_for "FILE NAME:"; literal "t"; keys Enter
check "Display" wait_for "TOTAL RECORDS = 6"
beside "Display"
keys n
check "the next record, read as the file is now" wait_for "Record #2"
keys e
check "back at the menu after Display" wait_for "Selection ->"

keys 6; wait_for "FILE NAME:"; literal "t"; keys Enter
check "Edit asks for a record" wait_for "Enter Record number:"
literal "1"; keys Enter
check "record 1 in the form" wait_for ":s001:"
beside "the Edit form"
literal "ABC"; keys F1
# Each delete put a new file in the record file's place: Edit writes
# nothing over it, and says so.
check "a record file replaced meanwhile is said" wait_for "*** RECORD CHANGED BY ANOTHER PROGRAM ***"
check "and nothing written over it" eval '[ "$("$CSV" export t --lf | sed -n 2p)" == "s001,c1" ]'
check "Edit asks again" wait_for "Enter Record number:"
literal "1"; keys Enter
check "record 1 again" wait_for ":s001:"
literal "ABC"; keys F2
check "back at the menu after Edit" wait_for "Selection ->"
check "record 1 edited" eval '[ "$("$CSV" export t --lf | sed -n 2p)" == "ABC1,c1" ]'

keys 5; wait_for "FILE NAME:"; literal "t"; keys Enter
check "Sort asks the order" wait_for "<A>cending or <D>ecending:"
beside "the Sort questions"
literal "d"; keys Enter
wait_for "Sort Field:"; literal "name"; keys Enter
check "back at the menu after Sort" wait_for "Selection ->"
check "sorted descending" eval '[ "$("$CSV" export t --lf | sed -n 2p)" == "zed,c9" ]'
keys 8
check "exit" wait_exit
finish
