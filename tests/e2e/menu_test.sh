# The menu in a real terminal: exact places, a bell key, choice 8, the
# terminal mode given back, the size notice and SIGTERM.
source "$(dirname "$0")/lib.sh" "$1"

start 80 25
check "the menu, whole" expect_screen <<< "$MENU"
check "in the terminal's own colours" test -z "$(tm capture-pane -e -p -t e2e | grep $'\e\\[')"
cursor=$(tm display -p -t e2e '#{cursor_y},#{cursor_x}')
check "cursor after the prompt" [ "$cursor" == "15,44" ]
before=$(screen_text)
keys 9
keys a
check "rejected keys leave the screen alone" [ "$(screen_text)" == "$before" ]
keys 8
ended_with 0 "choice 8"

# Too small: a notice, then the menu once it is large enough.
rm -f status
start 60 20
check "size notice in a 60x20 window" wait_for "enlarge"
tm resize-window -t e2e -x 30 -y 8
check "size notice at 30x8, wrapped at spaces, cut at a line" expect_screen <<'NOTICE'
Quartole needs a terminal of
at least 80 columns by 25
rows.

This one has 30 columns and 8
rows: please enlarge it.
Inside tmux its status line
takes a row: tmux set status
NOTICE
tm resize-window -t e2e -x 80 -y 25
check "menu after resizing to 80x25" wait_for "Selection ->"
check "the whole menu after resizing" expect_screen <<< "$MENU"
tm kill-server

# A terminal tmux leaves 80x24 (its status line): the notice can be left.
rm -f status
start 80 24
check "size notice at 80x24" wait_for "Ctrl-C"
check "inside tmux, it names the status line" expect_screen <<'NOTICE'
Quartole needs a terminal of at least 80 columns by 25 rows.

This one has 80 columns and 24 rows: please enlarge it.
Inside tmux its status line takes a row: tmux set status off gives it back.

Press Ctrl-C to leave.
NOTICE
tm send-keys -t e2e C-c
ended_with 130 "Ctrl-C in the size notice"

# A terminal without an alternate screen: nothing of the program is left
# on it, and the cursor is at the top left, whether it ends by choice 8 or
# by a signal.
echo "set -g alternate-screen off" > no-alternate.conf
for term in xterm vt220; do
  for way in choice signal; do
    rm -f status
    TMUX_CONF=no-alternate.conf start 80 25 "$term"
    if [ "$way" == choice ]; then keys 8; else kill -TERM "$(program_pid)"; fi
    check "no alternate screen, $term, by $way: ended" wait_exit
    check "no alternate screen, $term, by $way: nothing left" [ -z "$(screen_text | tr -d ' \n')" ]
    check "no alternate screen, $term, by $way: the cursor at the top left" \
      [ "$(tm display -p -t e2e '#{cursor_x},#{cursor_y}')" == "0,0" ]
    tm kill-server
  done
done

# Ctrl-C at any key ends the program as an interrupt does: at the menu,
# and in the middle of Create's dialog, the record file made for the name
# going with it as a stopped Create's does.
start 80 25
keys C-c
ended_with 130 "Ctrl-C at the menu"
start 80 25
keys 1
keys Enter
check "Create asks for the name" wait_for "FILE NAME:"
literal "ctrlc"
keys Enter
check "Create asks for the first field" wait_for "FIELD NAME #1"
literal "na"
keys C-c
ended_with 130 "Ctrl-C in Create's dialog"
check "Ctrl-C in Create's dialog: a database of no fields" test -f CTRLC.FLD -a -f CTRLC.DBS
check "Ctrl-C in Create's dialog: nothing beside it" [ ! -e CTRLC.FLD.part ]
rm -f CTRLC.*

# SIGTERM at the menu: terminal restored, status 143.
start 80 25
signal_at TERM 143 "at the menu"

# A crash gives the terminal back as far as it can.
start 80 25
kill -SEGV "$(program_pid)"
check "a crash ends the program" wait_exit
check "crash status 139" [ "$(cat status)" == 139 ]
check "terminal mode restored after a crash" cmp -s stty.before stty.after
finish
