# The same session under several terminal types: function and cursor keys
# through terminfo, Add and Edit, the exact bytes after. vt100 has neither
# colours nor a way to hide the cursor.
source "$(dirname "$0")/lib.sh" "$1"

for term in screen tmux-256color vt100; do
  if ! infocmp "$term" >/dev/null 2>&1; then
    echo "# skipping $term: no terminfo entry here"
    continue
  fi
  rm -f status
  define DB NAME 5 CITY 3
  start 80 25 "$term"
  check "$term: menu" expect_screen <<< "$MENU"
  keys 2; wait_for "FILE NAME:"; literal "db"; keys Enter
  check "$term: add form" wait_for "RECORD NUMBER 1"
  literal "abc"; keys Left Left; literal "X"      # aXc
  keys Down; literal "ny"; keys Up; keys Right; literal "Y"  # aYc, ny
  keys Down Down; keys Enter                         # Down on the last field does nothing
  check "$term: second form" wait_for "RECORD NUMBER 2"
  literal "zed"
  keys F1
  check "$term: menu after F1" wait_for "Selection ->"
  check "$term: added bytes" [ "$(cat DB.DBS)" == "aYc  ny zed     " ]
  keys 6; wait_for "FILE NAME:"; literal "db"; keys Enter
  wait_for "Enter Record number:"; literal "2"; keys Enter
  check "$term: record 2 shown" wait_for ":zed  :"
  keys Down; literal "rio"
  keys F2
  check "$term: menu after F2" wait_for "Selection ->"
  check "$term: edited bytes" [ "$(cat DB.DBS)" == "aYc  ny zed  rio" ]
  keys 8
  check "$term: exit" wait_exit
  check "$term: status 0" [ "$(cat status)" == 0 ]
  check "$term: terminal mode restored" cmp -s stty.before stty.after
  tm kill-server
done
finish
