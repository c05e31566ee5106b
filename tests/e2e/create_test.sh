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
check "PEOPLE.DBS empty" test -f PEOPLE.DBS -a ! -s PEOPLE.DBS

keys 7
wait_for "FILE NAME:"
literal "people"; keys Enter
check "field info lists NAME" wait_for "Press any key"
check "the field list, whole" expect_screen <<'EOF'
                              FIELD INFORMATION
________________________________________________________________________________



                   Field Name                   Field Width
                   ----------                   -----------

                   NAME                             12
                   CITY                              8












________________________________________________________________________________

                           Press any key to continue
EOF
keys x
check "menu again" wait_for "Selection ->"

# Keys typed while a message waits out its pause are not lost: a wrong name
# and the right one typed at once open the database.
keys 7
wait_for "FILE NAME:"
literal "nosuch"; tm send-keys -t e2e Enter; literal "people"; tm send-keys -t e2e Enter
check "the name typed during the pause" wait_for "Press any key"
keys x
check "menu after the typed-ahead name" wait_for "Selection ->"
keys 8
check "exit" wait_exit
finish
