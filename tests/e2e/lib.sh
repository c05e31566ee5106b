# Helpers for end-to-end tests: the real binary in a real terminal (tmux).
# Each test sources this with the binary's path as $1.
set -u
BIN=$(readlink -f "$1")
# This folder, for the helpers a test sources once it is in $WORK.
E2E=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# A test that writes gigabytes over its runs, none of which need the disk's
# durability, asks for memory (E2E_IN_MEMORY=1): there /dev/shm, where the
# machine has it, so that the disk's speed beside the other tests does not
# decide its time.
if [ -n "${E2E_IN_MEMORY:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  WORK=$(mktemp -d -p /dev/shm)
else
  WORK=$(mktemp -d)
fi
# Each pane has a tmux server of its own, on its own socket, so that no
# server is ever started where an old one may still be going away.
PANES=0
SOCK="quartole-e2e-$$-0"
# Every process the test started, children of children included, by id.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
# At the end, or at the test's own time limit: its tmux servers (and the
# programs in their panes) and every process it started are ended, so that
# nothing outlives it.
clean_up() {
  trap - EXIT TERM
  for ((p = 0; p <= PANES; p++)); do tmux -L "quartole-e2e-$$-$p" kill-server 2>/dev/null; done
  kill $(descendants $$) 2>/dev/null
  rm -rf "$WORK"
}
trap clean_up EXIT
# The test's own limit, under ctest's (300 s): at it the test fails, saying
# so, and cleans up before ctest would kill it outright.
E2E_LIMIT=${E2E_LIMIT:-280}
trap 'echo "not ok - the test ran past its limit of $E2E_LIMIT s"; clean_up; exit 1' TERM
# Out of the job table, so that a test's own wait does not wait for it.
(
  sleep "$E2E_LIMIT" &
  wait $!
  kill -TERM $$
) > /dev/null 2>&1 &
disown
cd "$WORK" || exit 1
FAILED=0
CHECKS=0

tm() { tmux -L "$SOCK" "$@"; }
# A new socket for the next pane's server.
next_socket() {
  PANES=$((PANES + 1))
  SOCK="quartole-e2e-$$-$PANES"
}

# start COLS ROWS [TERM]: runs the program in a fresh pane, recording the
# terminal mode before and after, and then the exit status (so that once
# there is a status, the mode after is there too). $BEFORE, when set, is
# run in the pane's shell first (a ulimit, say); $TMUX_CONF is tmux's own
# configuration (none by default).
start() {
  local cols=$1 rows=$2 term=${3:-xterm}
  next_socket
  rm -f status stty.before stty.after
  cat > run.sh <<SCRIPT
stty -g > stty.before
${BEFORE:-}
"$BIN"
s=\$?
stty -g > stty.after
echo \$s > status
sleep 600
SCRIPT
  tm -f "${TMUX_CONF:-/dev/null}" new-session -d -s e2e -x "$cols" -y "$rows" "env TERM=$term bash $WORK/run.sh"
  tm set-option -t e2e status off >/dev/null
  tm resize-window -t e2e -x "$cols" -y "$rows" 2>/dev/null
  wait_for "Selection ->" "enlarge"
}

screen_text() { tm capture-pane -p -t e2e; }
row() { screen_text | sed -n "$(($1 + 1))p"; }
# Keys, then the screen they make: nothing waits a fixed time.
keys() { tm send-keys -t e2e "$@"; settle; }
literal() { tm send-keys -t e2e -l "$1"; settle; }

# input_queue TTY: the bytes typed on the terminal that no program has read.
input_queue() {
  perl -MFcntl -e 'sysopen(my $t, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or exit 1;
    my $n = pack("i", 0); ioctl($t, 0x541B, $n) or exit 1; print unpack("i", $n)' "$1"
}

# settle: until the program has taken every key sent and waits for the next
# (its terminal's input queue empty, itself asleep in poll), and the pane
# shows what it drew; failing after 10 s. Without a program, at once.
settle() {
  local pid tty last="" now deadline=$((SECONDS + 10))
  tty=$(tm display -p -t e2e '#{pane_tty}' 2>/dev/null) || return 0
  while ((SECONDS < deadline)); do
    pid=$(program_pid)
    [ -z "$pid" ] && return 0
    if [ "$(input_queue "$tty")" == 0 ] && grep -q poll "/proc/$pid/wchan" 2>/dev/null; then
      now=$(screen_text)
      [ "$now" == "$last" ] && return 0
      last=$now
    fi
    sleep 0.01
  done
  echo "# the program did not settle" >&2
  return 1
}

# Microseconds of the clock: the waits' deadlines, whole seconds from now
# (bash's SECONDS ticks whole seconds, so that a wait of one could end at
# once).
micros() { echo "${EPOCHREALTIME/[.,]/}"; }

# screen_shows TEXT [OR_TEXT] [SECONDS]: until the screen shows TEXT (or
# the other); false after the time, 10 s unless given.
screen_shows() {
  local other="$1" seconds=10
  if [ $# -ge 2 ]; then
    if [[ "$2" =~ ^[0-9]+$ ]]; then seconds=$2; else other=$2; fi
  fi
  [ $# -ge 3 ] && seconds=$3
  local deadline=$(($(micros) + seconds * 1000000)) text
  while (($(micros) < deadline)); do
    text=$(screen_text)
    [[ "$text" == *"$1"* || "$text" == *"$other"* ]] && return 0
    sleep 0.02
  done
  return 1
}

# wait_for, the same, is a check of its own: a screen never reached fails
# the test at once, naming what it waited for, so that the checks after it
# cannot pass on another screen.
wait_for() {
  screen_shows "$@" && return 0
  check "the screen shows '$1'" false
  return 1
}

# wait_until COMMAND...: until the command holds; false after 10 s.
wait_until() {
  local deadline=$(($(micros) + 10000000))
  while (($(micros) < deadline)); do
    "$@" && return 0
    sleep 0.02
  done
  return 1
}

wait_exit() {
  local deadline=$(($(micros) + ${1:-10} * 1000000))
  while (($(micros) < deadline)); do
    [ -s status ] && return 0
    sleep 0.02
  done
  return 1
}

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  # A wait checked here is said once, as this check.
  [ "$1" == wait_for ] && set -- screen_shows "${@:2}"
  CHECKS=$((CHECKS + 1))
  if "$@"; then
    echo "ok - $what"
  else
    echo "not ok - $what"
    FAILED=1
    echo "--- screen:"
    screen_text 2>/dev/null
  fi
}

# The main menu as the terminal shows it.
MENU='                           QUARTOLE - VER 1.0, 1983
                                By Quillmantor
________________________________________________________________________________



                           1>  Create database...
                           2>  Add Records.......
                           3>  Print Records.....
                           4>  Display Records...
                           5>  Sort Records......
                           6>  Edit Records......
                           7>  Field Info........
                           8>  Exit to Dos.......

                               Selection ->'

# expect_screen < PICTURE: the whole pane is the picture on standard input
# (trailing blanks and blank rows at the bottom aside), once the program has
# settled; a difference is shown.
expect_screen() {
  settle
  diff <(screen_text | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}') \
       <(sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
}

# For quartole-csv's races (CSV is its path): rows PREFIX N, a header and N
# rows; records, database T's records as export gives them, without the
# header, sorted (a multiset); lines_of FILE..., the same of CSV files.
rows() {
  printf 'name,city\n'
  for i in $(seq 1 "$2"); do printf '%s%03d,c%d\n' "$1" "$i" "$((i % 7))"; done
}
records() { "$CSV" export t --lf | tail -n +2 | sort; }
lines_of() { for f in "$@"; do tail -n +2 "$f"; done | sort; }

# hex FILE: the file's bytes as hex, for exact comparisons.
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }

# The program's process id: the child of the pane's shell.
program_pid() {
  local shell
  shell=$(tm display -p -t e2e '#{pane_pid}' 2>/dev/null) || return 0
  pgrep -P "$shell" -x quartole | head -1
}

# define NAME FIELD WIDTH...: writes NAME.FLD and an empty NAME.DBS, as
# Create would.
define() {
  local name=$1
  shift
  {
    printf "\\x$(printf %02x $(($# / 2)))\\x00\\x00"
    while (($# > 0)); do
      printf '%-15s\0%-2s\0' "$1" "$2"
      shift 2
    done
  } > "$name.FLD"
  : > "$name.DBS"
}

# print_all DB FIELD: menu choice 3, a one-column report of every record
# on FIELD with the defaults, and the go-ahead.
print_all() {
  keys 3; wait_for "FILE NAME:"; literal "$1"; keys Enter
  wait_for "REPORT HEADING:"; keys Enter
  literal "today"; keys Enter
  literal "$2"; keys Enter; keys Enter; keys Enter
  wait_for "Print Field #2:"; keys Enter
  wait_for "<A>ll Records"; keys a
  wait_for "begin printing"; keys Enter
}

# signal_at SIGNAL STATUS WHAT: sends the signal to the program now and
# checks the way out: the status, and the terminal mode given back.
signal_at() {
  kill -"$1" "$(program_pid)"
  ended_with "$2" "$3: SIG$1"
}

# ended_with STATUS WHAT: the program ends with the status, the terminal
# mode given back; the server then goes.
ended_with() {
  check "$2 ends the program" wait_exit
  check "$2: exit status $1" [ "$(cat status)" == "$1" ]
  check "$2: terminal mode restored" cmp -s stty.before stty.after
  tm kill-server
  rm -f status
}

finish() {
  # A test that checked nothing (a helper it sources not found, say) tested
  # nothing.
  if [ "$CHECKS" == 0 ]; then
    echo "not ok - no check ran"
    FAILED=1
  fi
  if [ "$FAILED" -ne 0 ]; then
    echo "FAILED"
    exit 1
  fi
  echo "passed"
  exit 0
}
