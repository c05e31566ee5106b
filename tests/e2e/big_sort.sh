# Helpers for the end-to-end tests that stop a long sort: a million records
# in random order, the sort they get left alone, and a way to stop it.
# Sourced after lib.sh.

# A million records, 70 MB: long enough a sort to be caught in any phase.
define BIG KEY 60 REST 10

# sort_big RUN: starts the descending sort of a fresh copy. Then, on even
# runs, waits a random moment (mostly while it plans); on odd ones, until
# the new file is being written. Counts in $writing the runs caught while
# the new file was written. With LINKED=1 the copy has a second hard link,
# BIG.LINK, so the records are exchanged in place under the journal
# BIG.SRJ: odd runs wait for the journal, then a random moment more.
writing=0
sort_big() {
  local beside=BIG.SRT
  rm -f status stty.before stty.after BIG.SRT BIG.SRJ BIG.LINK
  cp BIG.ORIG BIG.DBS
  if [ "${LINKED:-0}" == 1 ]; then
    ln BIG.DBS BIG.LINK
    beside=BIG.SRJ
  fi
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
    for _ in $(seq 1 2000); do [ -s $beside ] && break; sleep 0.005; done
    [ "$beside" == BIG.SRJ ] && sleep "0.$((RANDOM % 3))$((RANDOM % 10))"
  fi
  [ -s $beside ] && writing=$((writing + 1))
  return 0
}

# The sort left alone: it ends in order, every record once, nothing left
# beside; its result is kept as BIG.SORTED, the one other file a stopped
# sort may leave. Made once for the tests that source this, in $BIG_SORT
# (ctest's fixture, big_sort_setup.sh), or here where there is none.
whole_sort() {
  awk 'BEGIN { srand(11); for (i = 1; i <= 1000000; i++) printf "%060d%-10s", int(rand() * 1e9), "r" i }' > BIG.ORIG
  sort_big 0
  check "the whole sort ends" wait_for "Selection ->" 30
  check "the whole sort, every record once" \
    [ "$(fold -w 70 BIG.DBS | LC_ALL=C sort | md5sum)" == "$(fold -w 70 BIG.ORIG | LC_ALL=C sort | md5sum)" ]
  check "the whole sort, in order" bash -c "fold -w 70 BIG.DBS | cut -c1-60 | LC_ALL=C sort -r -c"
  check "nothing left beside" test ! -e BIG.SRT
  cp BIG.DBS BIG.SORTED
  keys 8
  wait_exit
  tm kill-server
}
if [ -n "${BIG_SORT:-}" ] && [ -s "$BIG_SORT/BIG.SORTED" ]; then
  cp "$BIG_SORT/BIG.ORIG" "$BIG_SORT/BIG.SORTED" .
else
  whole_sort
fi

# The record file is the old one or the sorted one, byte for byte.
old_or_sorted() { cmp -s BIG.DBS BIG.ORIG || cmp -s BIG.DBS BIG.SORTED; }
