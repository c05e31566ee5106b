# The sorts' fixture: the million records and their whole sort, checked,
# made once into $BIG_SORT for the tests that stop a long sort.
source "$(dirname "$0")/lib.sh" "$1"
BIG_SORT_INTO=$BIG_SORT
BIG_SORT=
source "$E2E/big_sort.sh"
mkdir -p "$BIG_SORT_INTO"
cp BIG.ORIG BIG.SORTED "$BIG_SORT_INTO"/
finish
