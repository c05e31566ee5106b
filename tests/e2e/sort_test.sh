# Sort a small database descending on its second field and check the bytes.
source "$(dirname "$0")/lib.sh" "$1"

define STAFF NAME 4 AGE 2
printf 'ann 30bob 25cy  41dee 25' > STAFF.DBS
start 80 25
keys 5
wait_for "FILE NAME:"
literal "staff"; keys Enter
check "direction prompt" wait_for "<A>cending or <D>ecending:"
literal "d"; keys Enter
check "field prompt" wait_for "Sort Field:"
literal "age"; keys Enter
check "menu after the sort" wait_for "Selection ->"
records=$(fold -w 6 STAFF.DBS | tr '\n' '|')
check "descending on AGE" [ "${records:0:14}" == "cy  41|ann 30|" ]
check "the two 25s last" [ "$(fold -w 6 STAFF.DBS | tail -2 | sort | tr '\n' '|')" == "bob 25|dee 25|" ]
keys 8
check "exit" wait_exit
finish
