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
check "choice 8 ends the program" wait_exit
check "exit status 0" [ "$(cat status)" == "0" ]
check "terminal mode restored" cmp -s stty.before stty.after
tm kill-server

# Too small: a notice, then the menu once it is large enough.
rm -f status
start 60 20
check "size notice in a 60x20 window" wait_for "enlarge"
tm resize-window -t e2e -x 80 -y 25
check "menu after resizing to 80x25" wait_for "Selection ->"
check "the whole menu after resizing" expect_screen <<< "$MENU"

# A terminal without an alternate screen: nothing of the program is left
# on it, whether it ends by choice 8 or by a signal.
echo "set -g alternate-screen off" > no-alternate.conf
for way in choice signal; do
  rm -f status
  TMUX_CONF=no-alternate.conf start 80 25
  if [ "$way" == choice ]; then keys 8; else kill -TERM "$(program_pid)"; fi
  check "no alternate screen, by $way: ended" wait_exit
  check "no alternate screen, by $way: nothing left" bash -c "! tmux -L $SOCK capture-pane -p -t e2e | grep -q 'Selection\|QUARTOLE'"
  tm kill-server
done

# SIGTERM at the menu: terminal restored, status 143.
signal_at TERM 143 "at the menu"

# A crash gives the terminal back as far as it can.
start 80 25
kill -SEGV "$(program_pid)"
check "a crash ends the program" wait_exit
check "crash status 139" [ "$(cat status)" == 139 ]
check "terminal mode restored after a crash" cmp -s stty.before stty.after
finish
