# The menu's Create over a database of records, stopped by Ctrl-C at its
# first field, then quartole-csv undo: the old database back, byte for byte;
# a second undo gives the Create back.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")

printf 'name,city\n' > people.csv
for who in ann bob cy di eve fay gus hal; do printf '%s,oslo\n' "$who" >> people.csv; done
"$CSV" create people people.csv > /dev/null
cp PEOPLE.FLD fld.before
cp PEOPLE.DBS dbs.before

start 80 25
keys 1
check "introduction" wait_for "FILE CREATION"
keys Enter
check "name stage" wait_for "FILE NAME:"
literal "people"; keys Enter
check "field stage" wait_for "FIELD NAME #1-->"
keys C-c
ended_with 130 "Ctrl-C at the first field"
check "the records are gone from PEOPLE.DBS" test -f PEOPLE.DBS -a ! -s PEOPLE.DBS

check "undo says what it put back" eval '"$CSV" undo people > said 2> err'
check "in one line" grep -q "^PEOPLE: 8 records put back as they were before Create, 20[0-9-]* [0-9:]*$" said
check "PEOPLE.FLD as before" cmp -s PEOPLE.FLD fld.before
check "PEOPLE.DBS as before" cmp -s PEOPLE.DBS dbs.before
check "undo again gives the Create back" eval '"$CSV" undo people > said 2> err'
check "PEOPLE.DBS empty again" test -f PEOPLE.DBS -a ! -s PEOPLE.DBS
check "and a third the records" eval '"$CSV" undo people > said 2> err'
check "PEOPLE.DBS as before, again" cmp -s PEOPLE.DBS dbs.before
finish
