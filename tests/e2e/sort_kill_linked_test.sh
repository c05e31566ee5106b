# A long sort of a record file with a second hard link, killed outright
# (kill -9) at random moments: the records are exchanged in place, and the
# next opener of the database (here quartole-csv) finishes the exchanges
# from the journal, leaving the old file or the sorted one, never a mix.
source "$(dirname "$0")/lib.sh" "$1"
source "$E2E/big_sort.sh"
CSV=$(readlink -f "$2")

writing=0
for run in $(seq 1 6); do
  LINKED=1 sort_big "$run"
  pid=$(program_pid)
  kill -KILL "$pid"
  # A process killed inside a sync ends only once the sync returns, which on
  # a busy disk takes a while: the next opener comes after it is gone.
  check "linked run $run: killed" wait_exit 60
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  tm kill-server
  # The next opener; while anything still holds the record file locked it
  # says so and changes nothing, and is asked again.
  for _ in $(seq 1 300); do
    "$CSV" check big > check.out 2>&1
    grep -q "in use" check.out || break
    sleep 0.1
  done
  check "linked run $run: killed, the next opener leaves the old file or the sorted one" old_or_sorted
  check "linked run $run: the link is the same file" [ BIG.DBS -ef BIG.LINK ]
  check "linked run $run: no journal left" test ! -e BIG.SRJ
done
echo "# $writing of 6 kills came while records were exchanged in place"
check "kills came while records were exchanged in place" [ "$writing" -ge 2 ]
finish
