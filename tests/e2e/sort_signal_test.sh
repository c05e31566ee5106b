# A long sort stopped by termination signals at random moments: the sort
# reads the keys, plans, and writes the records in their new order into
# BIG.SRT, which then takes the place of BIG.DBS. Each signal ends the
# program at once with its status and the terminal given back, and the
# record file is the old one or the sorted one, never a mix, with no
# part of BIG.SRT left beside it.
source "$(dirname "$0")/lib.sh" "$1"
source "$E2E/big_sort.sh"

signals=(TERM HUP QUIT)
codes=(143 129 131)
writing=0
for run in $(seq 1 12); do
  s=$((run % 3))
  sort_big "$run"
  kill -"${signals[$s]}" "$(program_pid)"
  wait_exit 20
  check "run $run: SIG${signals[$s]} exit status" [ "$(cat status)" == "${codes[$s]}" ]
  check "run $run: the old file or the sorted one" old_or_sorted
  check "run $run: terminal restored" cmp -s stty.before stty.after
  check "run $run: the sorted copy removed" test ! -e BIG.SRT
  tm kill-server
done
echo "# $writing of 12 signals came while the new file was written"
check "signals came while the new file was written" [ "$writing" -ge 4 ]
finish
