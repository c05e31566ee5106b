# A long sort killed outright (kill -9) at random moments: the record file
# is the old one or the sorted one, never a mix, whatever the phase.
source "$(dirname "$0")/lib.sh" "$1"
source "$E2E/big_sort.sh"

writing=0
for run in $(seq 1 8); do
  sort_big "$run"
  pid=$(program_pid)
  kill -KILL "$pid"
  wait_exit 60
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  check "run $run: killed, the old file or the sorted one" old_or_sorted
  tm kill-server
done
echo "# $writing of 8 kills came while the new file was written"
check "kills came while the new file was written" [ "$writing" -ge 2 ]
finish
