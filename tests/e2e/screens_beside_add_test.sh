# Add blocks nobody while a person types, and adds after the rounds.
# Hundreds of runs of real commands, whose syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
source "$E2E/screens_beside.sh"
keys 2; wait_for "FILE NAME:"; literal "t"; keys Enter
check "the Add form" wait_for "RECORD NUMBER 6"
beside "the Add form"
literal "zed"; keys Enter; literal "c9"; keys Enter
check "the next form" wait_for "RECORD NUMBER 7"
keys F1
check "back at the menu after Add" wait_for "Selection ->"
check "the record added after the rounds" eval '[ "$("$CSV" export t --lf | tail -1)" == "zed,c9" ]'
keys 8
check "exit" wait_exit
finish
