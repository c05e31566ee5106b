# What the program says when it cannot start: each reason its own plain
# message on standard error and status 1, the terminal left as it was.
source "$(dirname "$0")/lib.sh" "$1"

# refused NAME ENV MESSAGE: the program run in a pane with the environment
# changed so, then its message, status and the terminal mode checked.
refused() {
  rm -f status err stty.before stty.after
  cat > run.sh <<SCRIPT
stty -g > stty.before
env $2 "$BIN" 2> err
s=\$?
stty -g > stty.after
echo \$s > status
sleep 600
SCRIPT
  next_socket
  tm -f /dev/null new-session -d -s e2e -x 80 -y 25 "env TERM=xterm bash $WORK/run.sh"
  check "$1: ends" wait_exit
  check "$1: status 1" [ "$(cat status)" == 1 ]
  check "$1: says why" [ "$(cat err)" == "quartole: $3" ]
  check "$1: terminal mode untouched" cmp -s stty.before stty.after
  tm kill-server
}

refused "TERM unset" "-u TERM" "TERM is not set, so the terminal is not known."
refused "TERM unknown" "TERM=no-such-terminal" "unknown terminal type 'no-such-terminal'."
refused "TERM=dumb" "TERM=dumb" "the terminal named by TERM cannot move its cursor."

"$BIN" < /dev/null > out 2> err
check "standard input not a terminal: status 1" [ $? == 1 ]
check "standard input not a terminal: says why" \
  [ "$(cat err)" == "quartole: standard input is not a terminal." ]
check "nothing on standard output" [ ! -s out ]

# The command line, without a terminal: --help and --version on standard
# output with status 0; any other argument ignored, as it always was.
"$BIN" --help < /dev/null > out 2> err
check "--help: status 0" [ $? == 0 ]
check "--help: the usage on standard output" grep -q "^Usage: quartole \[--help | --version\]" out
check "--help: nothing on standard error" [ ! -s err ]
check "--version" [ "$("$BIN" --version < /dev/null)" == "quartole 1.0" ]
"$BIN" sales --bogus < /dev/null > out 2> err
check "an argument: ignored, the program starts as without it" [ $? == 1 ]
check "an argument: ignored, as without it" \
  [ "$(cat err)" == "quartole: standard input is not a terminal." ]

# What the environment names is checked before anything else.
QUARTOLE_CODEPAGE=UTF-8 "$BIN" < /dev/null > out 2> err
check "a code page that is none: status 1" [ $? == 1 ]
check "a code page that is none: says why" \
  [ "$(cat err)" == "quartole: QUARTOLE_CODEPAGE: UTF-8 is not a single-byte character set." ]
QUARTOLE_PRINTER_CHARSET=NO-SUCH "$BIN" < /dev/null > out 2> err
check "a printer set that is none: status 1" [ $? == 1 ]
check "a printer set that is none: says why" [ "$(cat err)" == \
  "quartole: QUARTOLE_PRINTER_CHARSET: 'NO-SUCH' names no character set known here." ]

bash -c "ulimit -n 5; exec '$BIN'" < /dev/null > out 2> err
check "too few descriptors: status 1" [ $? == 1 ]
# (In the coverage build gcov says it has no descriptor for its counters,
# each line naming a .gcda file, in one wording or another.)
[ -n "${QUARTOLE_COVERAGE_BUILD:-}" ] && sed -i '/\.gcda:/d' err
check "too few descriptors: says why" [ "$(cat err)" == "quartole: too few file descriptors are free." ]
finish
