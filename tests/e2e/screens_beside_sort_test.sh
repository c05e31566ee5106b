# Sort blocks nobody while its questions are answered, and sorts the file
# as it is after the rounds.
# Hundreds of runs of real commands, whose syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
WITH_ZED=1
source "$E2E/screens_beside.sh"
keys 5; wait_for "FILE NAME:"; literal "t"; keys Enter
check "Sort asks the order" wait_for "<A>cending or <D>ecending:"
beside "the Sort questions"
literal "d"; keys Enter
wait_for "Sort Field:"; literal "name"; keys Enter
check "back at the menu after Sort" wait_for "Selection ->"
check "sorted descending" eval '[ "$("$CSV" export t --lf | sed -n 2p)" == "zed,c9" ]'
keys 8
check "exit" wait_exit
finish
