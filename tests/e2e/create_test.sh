# Create a database of two fields, list them with Field Info, check the bytes.
source "$(dirname "$0")/lib.sh" "$1"

start 80 25
keys 1
check "introduction" wait_for "FILE CREATION"
keys Enter
check "name stage" wait_for "FILE NAME:"
literal "people"; keys Enter
check "field stage" wait_for "FIELD NAME #1-->"
literal "name"; keys Enter
literal "12"; keys Enter
literal "City"; keys Enter
literal "8"; keys Enter
keys Enter
check "back at the menu" wait_for "Selection ->"
want="020000$(printf 'NAME' | od -An -tx1 | tr -d ' \n')$(printf '20%.0s' $(seq 11))00313200"
want+="$(printf 'CITY' | od -An -tx1 | tr -d ' \n')$(printf '20%.0s' $(seq 11))00382000"
check "PEOPLE.FLD bytes" [ "$(hex PEOPLE.FLD)" == "$want" ]
check "PEOPLE.DBS empty" [ -f PEOPLE.DBS ] && [ ! -s PEOPLE.DBS ]

keys 7
wait_for "FILE NAME:"
literal "people"; keys Enter
check "field info lists NAME" wait_for "Press any key"
check "NAME at row 8" expect_row 8 19 "NAME                             12"
check "CITY at row 9" expect_row 9 19 "CITY                              8"
keys x
check "menu again" wait_for "Selection ->"
keys 8
check "exit" wait_exit
finish
