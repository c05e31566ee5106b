# Signals at any moment leave every file whole and the terminal as it was;
# a terminal resized in the middle of a form keeps what was typed.
source "$(dirname "$0")/lib.sh" "$1"

define DB NAME 5 CITY 3
printf 'ann  romcy   nyc' > DB.DBS
original=$(hex DB.DBS)

# Resize in the middle of Add: the notice, keys typed under it refused, then
# the form with what was typed before.
start 80 25
keys 2; wait_for "FILE NAME:"; literal "db"; keys Enter
wait_for "RECORD NUMBER 3"
literal "bob"
tm resize-window -t e2e -x 60 -y 20
check "notice when made small" wait_for "enlarge"
# Typed while the notice hides the form: refused, never in the record.
literal "xyz"
tm resize-window -t e2e -x 80 -y 25
check "form back after enlarging" wait_for "RECORD NUMBER 3"
check "typed characters kept, the whole form" expect_screen <<'EOF'
                                  ADD RECORDS
________________________________________________________________________________

        RECORD NUMBER 3

           NAME: bob..
           CITY: ...















________________________________________________________________________________

                                 <F1> = END
EOF
literal "ba"; literal "lim"; keys Enter
keys F1
check "menu after the record" wait_for "Selection ->"
check "the record typed across the resize" [ "$(tail -c 8 DB.DBS)" == "bobbalim" ]
printf 'ann  romcy   nyc' > DB.DBS
signal_at TERM 143 "idle at the menu"

start 80 25
keys 2; wait_for "FILE NAME:"; literal "db"; keys Enter
wait_for "RECORD NUMBER 3"
literal "half"
check "the Add form half typed, before the signal" expect_screen <<'EOF'
                                  ADD RECORDS
________________________________________________________________________________

        RECORD NUMBER 3

           NAME: half.
           CITY: ...















________________________________________________________________________________

                                 <F1> = END
EOF
signal_at HUP 129 "in the middle of Add"
check "an unfinished form writes nothing" [ "$(hex DB.DBS)" == "$original" ]

start 80 25
keys 6; wait_for "FILE NAME:"; literal "db"; keys Enter
wait_for "Enter Record number:"; literal "2"; keys Enter
wait_for ":cy   :"
literal "XY"
check "the Edit form half typed, before the signal" expect_screen <<'EOF'
                                 EDIT RECORDS
________________________________________________________________________________




          Record #2

         :XY   :
         :nyc:












________________________________________________________________________________

                        <F1> = Next Record    <F2> = End
EOF
signal_at QUIT 131 "in the middle of Edit"
check "an edit not ended writes nothing" [ "$(hex DB.DBS)" == "$original" ]

start 80 25
keys 4; wait_for "FILE NAME:"; literal "db"; keys Enter
wait_for "TOTAL RECORDS = 2"
signal_at TERM 143 "while displaying"
check "display leaves the file alone" [ "$(hex DB.DBS)" == "$original" ]

# Printing a long report, caught part way: whole lines, then nothing.
define BIG KEY 60
seq -f '%060g' 200000 > BIG.DBS.lines
tr -d '\n' < BIG.DBS.lines > BIG.DBS
rm BIG.DBS.lines
# The printer is a FIFO read slowly (64 KiB each 20 ms), so the report is
# still going when the signal comes.
mkfifo prn
( while :; do
    n=$(dd bs=65536 count=1 status=none | tee -a paper | wc -c)
    [ "$n" -eq 0 ] && break
    sleep 0.02
  done ) < prn &
reader=$!
start 80 25
print_all big key
wait_for "Printing......."
sleep 0.3
signal_at TERM 143 "while printing"
wait "$reader"
check "records untouched by printing" [ "$(stat -c %s BIG.DBS)" == 12000000 ]
lines=$(tr -d '\f' < paper | grep -c '^0')
check "the report stopped part way ($lines lines)" test "$lines" -gt 0 -a "$lines" -lt 200000
check "every record line whole" [ -z "$(tr -d '\f' < paper | grep '^0' | grep -v '^0\{0,59\}[1-9][0-9]* $')" ]

# Ctrl-C while a screen waits for another program's lock ends the program
# at once, as an interrupt from outside would, nothing written.
rm -f prn
before=$(hex DB.DBS)
flock -x DB.DBS sleep 30 &
holder=$!
start 80 25
keys 2; wait_for "FILE NAME:"; literal "db"; keys Enter
check "Add waits for the other program" wait_for "*** WAITING FOR ANOTHER PROGRAM ***"
tm send-keys -t e2e C-c  # not settled: the program is not to take keys meanwhile
check "Ctrl-C ends the wait within a second" wait_exit 1
ended_with 130 "Ctrl-C while waiting"
check "nothing written while waiting" [ "$(hex DB.DBS)" == "$before" ]

# So does a termination signal, on the writers' wait and the readers'.
for choice in 2 4; do
  start 80 25
  keys $choice; wait_for "FILE NAME:"; literal "db"; keys Enter
  check "screen $choice waits for the other program" wait_for "*** WAITING FOR ANOTHER PROGRAM ***"
  kill -TERM "$(program_pid)"
  check "SIGTERM ends the wait within a second" wait_exit 1
  ended_with 143 "SIGTERM while waiting"
  check "nothing written while waiting" [ "$(hex DB.DBS)" == "$before" ]
done
# Its sleep too, which would otherwise hold the test's output open.
kill $(descendants "$holder") "$holder"
wait "$holder" 2>/dev/null

# Ctrl-Z stops the program with the terminal as it was found; fg (or
# SIGCONT from anywhere) brings it back, the screen drawn whole again, the
# form as it was, a record half typed kept. Started from an interactive
# shell, as a person starts it: there job control is at work. In tmux, and
# in GNU screen too where it is here (inside tmux, its own terminal type).
stopped() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" == T ]; }
shell="env -i HOME=$WORK PATH=$PATH TERM=xterm bash --norc --noprofile -i"
hosts=()
if command -v screen > /dev/null; then
  hosts+=("env -i HOME=$WORK PATH=$PATH TERM=xterm SCREENDIR=$WORK/.screen screen -q -c /dev/null $shell")
else
  echo "# skipping GNU screen: not installed here"
fi
hosts+=("$shell")  # last: the checks after it go on in this one
for host in "${hosts[@]}"; do
  define PETS NAME 6
  rm -f shell.tty
  next_socket
  tm -f /dev/null new-session -d -s e2e -x 80 -y 25 "$host"
  tm set-option -t e2e status off > /dev/null
  check "an interactive shell" wait_until eval 'screen_text | grep -q .'
  tm send-keys -t e2e "tty > $WORK/shell.tty" Enter
  check "its terminal" wait_until test -s shell.tty
  tty=$(cat shell.tty)
  stty_shell=$(stty -F "$tty" -g)
  tm send-keys -t e2e "clear; cd $WORK && $BIN" Enter
  check "the menu" wait_for "Selection ->"
  keys 2; wait_for "FILE NAME:"; literal "pets"; keys Enter
  check "the Add form" wait_for "RECORD NUMBER 1"
  literal "ann"
  pid=$(pgrep -t "${tty#/dev/}" -x quartole)
  tm send-keys -t e2e C-z
  check "Ctrl-Z stops the program" wait_until stopped "$pid"
  check "the shell says so" wait_for "Stopped"
  check "the terminal as the shell had it" [ "$(stty -F "$tty" -g)" == "$stty_shell" ]
  tm send-keys -t e2e "fg" Enter
  check "fg redraws the form as it was" wait_for "NAME: ann..."
  check "and nothing of the shell's" eval '! screen_text | grep -q Stopped'
  literal "ie"; keys Enter; keys F1
  check "the record typed before and after is added" wait_for "Selection ->"
  check "whole" [ "$(cat PETS.DBS)" == "annie " ]
  [ "$host" == "$shell" ] || { keys 8; check "exit in GNU screen" wait_until eval '! kill -0 '"$pid"' 2> /dev/null'; tm kill-server; }
done
# Stopped and let go from elsewhere, over what was written meanwhile.
kill -STOP "$pid"
check "stopped from elsewhere" wait_until stopped "$pid"
printf 'written meanwhile\r\n' > "$tty"
kill -CONT "$pid"
check "SIGCONT redraws the menu" wait_until eval '! screen_text | grep -q "written meanwhile"'
check "the whole menu" expect_screen <<< "$MENU"
tm kill-server
check "the terminal gone, the program ends" wait_until eval '! kill -0 '"$pid"' 2> /dev/null'

finish
