# A killed replace while another writer waits, run hundreds of times.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
RUNS=${RACE_RUNS:-300}
WAY=replace
source "$E2E/killed_writer.sh"
finish
