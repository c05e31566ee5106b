# Lay out and print a two-column report twice: prn holds both, byte for byte.
source "$(dirname "$0")/lib.sh" "$1"

define STAFF NAME 6 CITY 4
printf 'ann   romebob   oslo' > STAFF.DBS
start 80 25
report() {
  keys 3
  wait_for "FILE NAME:"
  literal "staff"; keys Enter
  check "heading prompt" wait_for "REPORT HEADING:"
  literal "staff list"; keys Enter
  literal "12/31/83"; keys Enter
  check "first field prompt" wait_for "Print Field #1:"
  literal "name"; keys Enter; keys Enter; keys Enter
  check "second field prompt" wait_for "Print Field #2:"
  literal "city"; keys Enter; literal "8"; keys Enter; literal "Town"; keys Enter
  check "third field prompt" wait_for "Print Field #3:"
  keys Enter
  check "scope prompt" wait_for "<A>ll Records or <S>elective Records:"
  keys a
  check "go-ahead" wait_for "Press <X> to Abort, <ENTER> to begin printing"
  keys Enter
  check "menu after printing" wait_for "Selection ->"
}
report
one=$(printf '\n\nPage 1\r\n12/31/83\r\n\r\n\r\n  STAFF LIST\n\n\nNAME   Town    \r\n\r\nann    rome    \nbob    oslo    \n\f' | od -An -v -tx1 | tr -d ' \n')
check "prn holds the report" [ "$(hex prn)" == "$one" ]
report
check "the second report follows the first" [ "$(hex prn)" == "$one$one" ]
keys 8
check "exit" wait_exit
tm kill-server

# A printer that fills up: prn under a file-size limit of 1 KiB.
rm -f status
head -c 1000 /dev/zero | tr '\0' 'p' > prn
BEFORE="ulimit -f 1" start 80 25
print_all staff name
check "full printer reported" wait_for "*** ERROR WRITING TO PRINTER ***"
check "menu after the printer error" wait_for "Selection ->"
check "earlier output kept" [ "$(head -c 1000 prn | tr -d p)" == "" ]
keys 8
check "exit after the printer error" wait_exit
tm kill-server

# A FIFO read by a reader that opens it again after each report, as the
# spooler loop the README gives does: two reports, both whole.
rm -f prn status paper
mkfifo prn
( while cat < prn >> paper; do :; done ) > /dev/null 2>&1 &
looping=$!
start 80 25
report
report
keys 8
check "exit after two reports through the FIFO" wait_exit
check "both reports came through whole" [ "$(hex paper)" == "$one$one" ]
kill "$looping" 2>/dev/null
timeout 2 sh -c ': > prn' 2>/dev/null  # lets the last cat see the end
tm kill-server

# A spooler that falls behind: the FIFO fills and the printer takes
# nothing more. X and Y still stop the report, whose begun line and closing
# form feed wait for the spooler to read again; X and Y once more give them
# up; and a signal still ends the program with the terminal given back.
define BIG KEY 60
seq -f '%060g' 100000 | tr -d '\n' > BIG.DBS
rm -f prn status go got
mkfifo prn
(exec 3< prn; while [ ! -e go ]; do sleep 0.05; done; cat <&3 > got) &
reader=$!
start 80 25
print_all big key
check "printing into the stalled FIFO" wait_for "Printing......."
sleep 0.5
keys x
check "X asks while the printer takes nothing" wait_for "Abort and return to Main Menu (Y/N?)"
keys y
sleep 0.3
check "the form feed waits for the printer" bash -c "! grep -q 'Selection ->' <(tmux -L $SOCK capture-pane -p -t e2e)"
touch go
check "the menu once the spooler reads again" wait_for "Selection ->"
wait "$reader"
check "the report ends in a form feed after a whole line" [ "$(tail -c 2 got | od -An -tx1 | tr -d ' ')" == 0a0c ]
check "no record line cut" [ "$(grep -a '^[0-9]' got | awk 'length($0) != 61' | wc -l)" == 0 ]

sleep 600 < prn > /dev/null 2>&1 &  # opens the FIFO and never reads
stalled=$!
print_all big key
check "printing into the FIFO no one reads" wait_for "Printing......."
sleep 0.5
keys x
wait_for "Abort and return to Main Menu (Y/N?)"
keys y
sleep 0.3
keys x
check "X asks again while the form feed waits" wait_for "Abort and return to Main Menu (Y/N?)"
keys y
check "the menu after giving the form feed up" wait_for "Selection ->"
print_all big key
check "printing into it again" wait_for "Printing......."
sleep 0.5
signal_at TERM 143 "blocked on the printer"
kill "$stalled"
finish
