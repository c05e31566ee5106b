# Edit blocks nobody while its form is typed, and writes nothing over a
# file replaced meanwhile.
# Hundreds of runs of real commands, whose syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
WITH_ZED=1
source "$E2E/screens_beside.sh"
keys 6; wait_for "FILE NAME:"; literal "t"; keys Enter
check "Edit asks for a record" wait_for "Enter Record number:"
literal "1"; keys Enter
check "record 1 in the form" wait_for ":s001:"
beside "the Edit form"
literal "ABC"; keys F1
# Each delete put a new file in the record file's place: Edit writes
# nothing over it, and says so.
check "a record file replaced meanwhile is said" wait_for "*** RECORD CHANGED BY ANOTHER PROGRAM ***"
check "and nothing written over it" eval '[ "$("$CSV" export t --lf | sed -n 2p)" == "s001,c1" ]'
check "Edit asks again" wait_for "Enter Record number:"
literal "1"; keys Enter
check "record 1 again" wait_for ":s001:"
literal "ABC"; keys F2
check "back at the menu after Edit" wait_for "Selection ->"
check "record 1 edited" eval '[ "$("$CSV" export t --lf | sed -n 2p)" == "ABC1,c1" ]'
keys 8
check "exit" wait_exit
finish
