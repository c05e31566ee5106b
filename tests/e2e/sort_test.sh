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

# 10,000 records in ascending order sorted descending, on keys that differ
# only in their last bytes: long enough to be caught in the middle.
define BIG KEY 60 REST 10
seq -f '%06g' 10000 | awk '{ printf "%054d%s%-10s", 0, $1, "r" NR }' > BIG.ORIG
want=$(fold -w 70 BIG.ORIG | sort | md5sum)
done_sort=$(fold -w 70 BIG.ORIG | sort -r | md5sum)
signals=(TERM HUP QUIT)
codes=(143 129 131)
caught=0
for run in $(seq 1 20); do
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
  sleep "$((RANDOM % 2)).$((RANDOM % 10))"
  kill -"${signals[$s]}" "$(program_pid)"
  wait_exit 20
  check "run $run: SIG${signals[$s]} exit status" [ "$(cat status)" == "${codes[$s]}" ]
  check "run $run: every record once" [ "$(fold -w 70 BIG.DBS | sort | md5sum)" == "$want" ]
  check "run $run: whole records" [ "$(stat -c %s BIG.DBS)" == 700000 ]
  check "run $run: terminal restored" cmp -s stty.before stty.after
  [ "$(fold -w 70 BIG.DBS | md5sum)" != "$done_sort" ] && caught=$((caught + 1))
  tm kill-server
done
echo "# $caught of 20 runs stopped in the middle of the sort"
check "some runs stopped mid-sort" [ "$caught" -ge 3 ]
finish
