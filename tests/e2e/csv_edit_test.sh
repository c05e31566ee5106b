# quartole-csv edit with real editors: shell scripts as EDITOR and VISUAL,
# a program changing the database while the editor is open, an editor
# that cannot be found, and Ctrl-C typed into an editor on a terminal.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")
export TMPDIR=$WORK/tmp
mkdir "$TMPDIR"
unset VISUAL

# status_of CMD...: the exit status, standard output in out, standard
# error in err.
status_of() { "$@" > out 2> err; echo $?; }
# The edit's file that a refusal names.
kept_file() { sed -n 's/.*the edited rows are kept in //p' err; }

printf 'name,city\nann,rome\nbob,oslo\ncy,rome\n' > people.csv
"$CSV" create t people.csv > /dev/null
cp T.DBS before.dbs

# The editor is a command the shell runs, the file its last argument.
check "EDITOR with arguments" [ "$(EDITOR='sed -i s/bob/rob/' status_of "$CSV" edit t)" == 0 ]
check "said what changed" [ "$(cat out)" == "T.DBS: 1 record changed, 0 added, 0 removed" ]
check "the record changed" [ "$(cat T.DBS)" == "annromeroboslocy rome" ]
check "nothing left in TMPDIR" [ -z "$(ls -A "$TMPDIR")" ]
check "undo puts it back" eval '"$CSV" undo t > /dev/null && cmp -s T.DBS before.dbs'

cat > appends.sh <<'SCRIPT'
#!/bin/sh
printf 'dee,lima\n' >> "$1"
SCRIPT
chmod +x appends.sh
check "VISUAL before EDITOR" \
  [ "$(VISUAL=./appends.sh EDITOR=false status_of "$CSV" edit t --where 'CITY EQ oslo')" == 0 ]
check "the row added after the last one edited" [ "$(cat T.DBS)" == "annromeboboslodeelimacy rome" ]

check "an editor not found" [ "$(EDITOR=no-such-editor status_of "$CSV" edit t)" == 1 ]
check "is said, nothing changed" \
  grep -qx "quartole-csv: the editor 'no-such-editor' exited with status 127; nothing changed" err
check "and nothing kept" [ -z "$(ls -A "$TMPDIR")" ]

# Another program appends while the file is in the editor: its record
# stays, the edit is refused, and its rows are kept where it says.
cat > meanwhile.sh <<SCRIPT
#!/bin/sh
sed -i s/ann/amy/ "\$1"
printf 'name,city\nfay,nyc\n' | "$CSV" import t - || exit 1
SCRIPT
chmod +x meanwhile.sh
cp T.DBS theirs.before
check "a change meanwhile refuses the edit" [ "$(EDITOR=./meanwhile.sh status_of "$CSV" edit t)" == 1 ]
check "saying what changed" grep -q "^quartole-csv: T.DBS changed while it was edited (4 records then, 5 now); nothing was written; the edited rows are kept in $TMPDIR/quartole-edit-.*/T.csv$" err
check "the other program's record kept" [ "$(cat T.DBS)" == "$(cat theirs.before)faynyc " ]
check "the edit in the file kept" grep -qx "amy,rome" "$(kept_file)"

# Ctrl-C in the editor is the editor's: the command outlives it and says
# how it ended.
cat > waits.sh <<'SCRIPT'
#!/bin/sh
sed -i s/bob/bo/ "$1"
echo "editing"
read line
SCRIPT
chmod +x waits.sh
next_socket
tm new-session -d -s e2e -x 80 -y 25 \
  "env TMPDIR=$TMPDIR EDITOR=./waits.sh $CSV edit t 2> err; echo \$? > status; sleep 600"
check "the editor on the terminal" wait_for "editing"
tm send-keys -t e2e C-c
check "the command ends" wait_exit
check "with status 1" [ "$(cat status)" == 1 ]
check "saying the editor was ended by Ctrl-C" grep -q "^quartole-csv: the editor './waits.sh' was ended by signal 2 (SIGINT); nothing changed; the edited rows are kept in " err
check "nothing changed" [ "$(cat T.DBS)" == "$(cat theirs.before)faynyc " ]
finish
