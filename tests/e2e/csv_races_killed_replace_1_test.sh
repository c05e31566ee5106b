# A killed replace while another writer waits, run hundreds of times: the
# odd runs.
# Each run copies the 60 MB a killed writer left and settles them, whose
# syncs only cost time here.
E2E_IN_MEMORY=1 source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
RUNS=${RACE_RUNS:-300}
WAY=replace
HALF=1
source "$E2E/killed_writer.sh"
finish
