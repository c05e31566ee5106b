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

# A million records in random order: the sort reads the keys, plans, and
# writes the records in their new order into BIG.SRT, which then takes the
# place of BIG.DBS. Stopped at random moments, by a termination signal or
# outright, the record file is the old one or the sorted one, every record
# in it once, never a mix.
define BIG KEY 60 REST 10
awk 'BEGIN { srand(11); for (i = 1; i <= 1000000; i++) printf "%060d%-10s", int(rand() * 1e9), "r" i }' > BIG.ORIG
want=$(fold -w 70 BIG.ORIG | LC_ALL=C sort | md5sum)
old_or_sorted() {
  cmp -s BIG.DBS BIG.ORIG || fold -w 70 BIG.DBS | cut -c1-60 | LC_ALL=C sort -r -c 2>/dev/null
}

# sort_and_stop RUN SIGNAL: starts the descending sort and sends the signal,
# on even runs after a random moment (mostly while it plans), on odd ones
# once the new file is being written. Counts the runs stopped while writing.
writing=0
sort_and_stop() {
  rm -f status stty.before stty.after BIG.SRT
  cp BIG.ORIG BIG.DBS
  start 80 25
  keys 5
  wait_for "FILE NAME:"
  literal "big"; keys Enter
  wait_for "<A>cending"
  literal "d"; keys Enter
  wait_for "Sort Field:"
  literal "key"
  tm send-keys -t e2e Enter
  if [ $(($1 % 2)) -eq 0 ]; then
    sleep "0.$((RANDOM % 4))$((RANDOM % 10))"
  else
    for _ in $(seq 1 2000); do [ -s BIG.SRT ] && break; sleep 0.005; done
  fi
  [ -s BIG.SRT ] && writing=$((writing + 1))
  kill -"$2" "$(program_pid)"
}

signals=(TERM HUP QUIT)
codes=(143 129 131)
for run in $(seq 1 12); do
  s=$((run % 3))
  sort_and_stop "$run" "${signals[$s]}"
  wait_exit 20
  check "run $run: SIG${signals[$s]} exit status" [ "$(cat status)" == "${codes[$s]}" ]
  check "run $run: every record once" [ "$(fold -w 70 BIG.DBS | LC_ALL=C sort | md5sum)" == "$want" ]
  check "run $run: whole records" [ "$(stat -c %s BIG.DBS)" == 70000000 ]
  check "run $run: the old order or the new" old_or_sorted
  check "run $run: terminal restored" cmp -s stty.before stty.after
  tm kill-server
done
echo "# $writing of 12 signals came while the new file was written"
check "signals came while the new file was written" [ "$writing" -ge 4 ]

writing=0
for run in $(seq 1 8); do
  sort_and_stop "$run" KILL
  sleep 0.2
  check "run $run: killed, every record once" [ "$(fold -w 70 BIG.DBS | LC_ALL=C sort | md5sum)" == "$want" ]
  check "run $run: killed, whole records" [ "$(stat -c %s BIG.DBS)" == 70000000 ]
  check "run $run: killed, the old order or the new" old_or_sorted
  tm kill-server
done
echo "# $writing of 8 kills came while the new file was written"
check "kills came while the new file was written" [ "$writing" -ge 2 ]

# Left alone, the sort ends in order and leaves nothing beside.
sort_and_stop 0 0
wait_for "Selection ->" 20
check "the whole sort, in order" old_or_sorted
check "the whole sort, changed" bash -c '! cmp -s BIG.DBS BIG.ORIG'
check "nothing left beside" test ! -e BIG.SRT
keys 8
wait_exit
finish
