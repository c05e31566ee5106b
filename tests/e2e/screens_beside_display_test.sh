# Display blocks nobody while a record is looked at, and reads the file as
# it is after the rounds.
# Hundreds of runs of real commands, whose syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
WITH_ZED=1
source "$E2E/screens_beside.sh"
keys 4; wait_for "FILE NAME:"; literal "t"; keys Enter
check "Display" wait_for "TOTAL RECORDS = 6"
beside "Display"
keys n
check "the next record, read as the file is now" wait_for "Record #2"
keys e
check "back at the menu after Display" wait_for "Selection ->"
keys 8
check "exit" wait_exit
finish
