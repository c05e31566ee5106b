# Add three records, browse them, edit one, check the bytes; then a real
# write failure (a file-size limit) during Add.
source "$(dirname "$0")/lib.sh" "$1"

# record_screen N NAME CITY: Display's whole screen for record N of three,
# its two fields as their rows show them.
record_screen() {
  cat <<EOF
                                DISPLAY RECORDS
________________________________________________________________________________


                               TOTAL RECORDS = 3

          Record #$1

$2
$3












________________________________________________________________________________

       <E>ND   <N>EXT RECORD   <P>REVIOUS RECORD   <S>PECIFIC RECORD
EOF
}

define PEOPLE NAME 5 CITY 3
start 80 25
keys 2
wait_for "FILE NAME:"
literal "people"; keys Enter
check "add form" wait_for "RECORD NUMBER 1"
literal "ann"; keys Enter; literal "rom"; keys Enter
check "second record" wait_for "RECORD NUMBER 2"
keys Right Right; literal "bob"; keys Down; literal "x"; keys Enter
check "third record" wait_for "RECORD NUMBER 3"
literal "carlaoslo"
keys F1
check "back at the menu" wait_for "Selection ->"
check "three records appended" [ "$(cat PEOPLE.DBS)" == "ann  rom  bobx  carlaosl" ]

keys 4
wait_for "FILE NAME:"
literal "people"; keys Enter
check "total" wait_for "TOTAL RECORDS = 3"
wait_for "Record #1"
check "record 1, the whole screen" expect_screen < <(record_screen 1 "          ann" "          rom")
keys n
check "record 2" wait_for "Record #2"
check "record 2, the whole screen" expect_screen < <(record_screen 2 "            bob" "          x")
keys n
check "record 3, the whole screen" expect_screen < <(record_screen 3 "          carla" "          osl")
keys p
check "back to record 2" wait_for "Record #2"
keys e
check "menu after display" wait_for "Selection ->"

keys 6
wait_for "FILE NAME:"
literal "people"; keys Enter
check "edit prompt" wait_for "Enter Record number:"
literal "2"; keys Enter
check "record 2 between colons" wait_for ":  bob:"
literal "BO"
keys F2
check "menu after edit" wait_for "Selection ->"
check "record 2 rewritten in place" [ "$(cat PEOPLE.DBS)" == "ann  romBObobx  carlaosl" ]
keys 8
check "exit" wait_exit
tm kill-server

# A file-size limit of 1 KiB: 102 records of 10 bytes fill 1020 bytes, so the
# next append can write only 4 of its 10 bytes.
rm -f status
define LIMIT WORD 10
head -c 1020 /dev/zero | tr '\0' 'w' > LIMIT.DBS
BEFORE="ulimit -f 1" start 80 25
keys 2
wait_for "FILE NAME:"
literal "limit"; keys Enter
check "record number 103" wait_for "RECORD NUMBER 103"
literal "overflow!!"
keys Enter
check "write error shown" wait_for "*** ERROR WRITING RECORD ***"
check "menu after the error" wait_for "Selection ->"
check "no partial record" [ "$(stat -c %s LIMIT.DBS)" == 1020 ]
keys 8
check "exit after the error" wait_exit
finish
