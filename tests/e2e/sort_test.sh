# Sort a small database descending on its second field and check the bytes;
# then signal a long sort at random moments: every record must survive.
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
tm kill-server

# A million records in random order: the planning reads the keys and then
# every record moves once. Signalled at random moments, each run must leave
# every record exactly once and whole, whether the signal came while the
# sort planned (nothing written yet), while it moved records, or after.
define BIG KEY 60 REST 10
awk 'BEGIN { srand(11); for (i = 1; i <= 1000000; i++) printf "%060d%-10s", int(rand() * 1e9), "r" i }' > BIG.ORIG
want=$(fold -w 70 BIG.ORIG | LC_ALL=C sort | md5sum)
signals=(TERM HUP QUIT)
codes=(143 129 131)
moving=0
for run in $(seq 1 12); do
  rm -f status stty.before stty.after
  cp BIG.ORIG BIG.DBS
  start 80 25
  keys 5
  wait_for "FILE NAME:"
  literal "big"; keys Enter
  wait_for "<A>cending"
  literal "d"; keys Enter
  wait_for "Sort Field:"
  literal "key"
  s=$((run % 3))
  tm send-keys -t e2e Enter
  if [ $((run % 2)) -eq 0 ]; then
    sleep "0.$((RANDOM % 4))$((RANDOM % 10))"  # mostly while it plans
  else
    # The first record moved: the moves are under way.
    for _ in $(seq 1 2000); do cmp -s BIG.DBS BIG.ORIG || break; sleep 0.005; done
    sleep "0.0$((RANDOM % 10))"
  fi
  kill -"${signals[$s]}" "$(program_pid)"
  wait_exit 20
  check "run $run: SIG${signals[$s]} exit status" [ "$(cat status)" == "${codes[$s]}" ]
  check "run $run: every record once" [ "$(fold -w 70 BIG.DBS | LC_ALL=C sort | md5sum)" == "$want" ]
  check "run $run: whole records" [ "$(stat -c %s BIG.DBS)" == 70000000 ]
  check "run $run: terminal restored" cmp -s stty.before stty.after
  # Neither as it was nor in order: stopped among the moves.
  if ! cmp -s BIG.DBS BIG.ORIG && [ "$(fold -w 70 BIG.DBS | cut -c1-60 | LC_ALL=C sort -r -c 2>&1)" != "" ]; then
    moving=$((moving + 1))
  fi
  tm kill-server
done
echo "# $moving of 12 runs stopped while records were being moved"
check "most runs stopped among the moves" [ "$moving" -ge 4 ]
finish
