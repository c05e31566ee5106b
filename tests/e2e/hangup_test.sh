# A terminal that goes away without a SIGHUP reaching the program (it runs
# on that terminal from outside the terminal's session): the end of its
# input ends the program as a hang-up would, status 129, an unfinished
# form unwritten.
source "$(dirname "$0")/lib.sh" "$1"

define DB NAME 5 CITY 3
printf 'ann  rom' > DB.DBS
next_socket
tm -f /dev/null new-session -d -s e2e -x 80 -y 25 "sleep 600"
tty=$(tm display -p -t e2e '#{pane_tty}')
(
  TERM=xterm setsid "$BIN" < "$tty" > "$tty" 2> err
  echo $? > status
) &
check "the program runs on the terminal" wait_for "Selection ->"
keys 2
wait_for "FILE NAME:"
literal "db"
keys Enter
wait_for "RECORD NUMBER 2"
literal "half"
wait_for "half"
tm kill-server
check "it ends when the terminal goes" wait_exit 10
check "as a hang-up: status 129" [ "$(cat status)" == 129 ]
check "saying nothing" [ ! -s err ]
check "the unfinished form unwritten" [ "$(cat DB.DBS)" == "ann  rom" ]
finish
