# A long command says how far it is on the terminal, one line redrawn in
# place and cleared at the end; never into a pipe or a file, nor with
# --quiet. The input comes slowly, so the command runs for seconds.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")

printf 'name,city\nann,oslo\n' > p.csv
"$CSV" create p p.csv --min-width 10
cat > slow.sh <<'SLOW'
printf 'name,city\n'
seq 1 100000 | sed 's/^/n/; s/$/,c/'
sleep 2
seq 1 100000 | sed 's/^/m/; s/$/,c/'
sleep 3
SLOW

# in_pane COMMAND: runs it in a terminal of its own, its status into status.
in_pane() {
  next_socket
  rm -f status
  echo "$1; echo \$? > status; sleep 600" > run.sh
  tm -f /dev/null new-session -d -s e2e -x 80 -y 25 "bash $WORK/run.sh"
}

in_pane "bash slow.sh | '$CSV' import p -"
check "a long import says how far it is" wait_for " MB read" 8
line=$(screen_text | grep quartole-csv)
matches() { [[ "$1" =~ $2 ]]; }
check "in one line" matches "$line" '^quartole-csv: [0-9]+ lines, [0-9.]+ MB read$'
wait_exit 15
check "the import is done" [ "$(cat status)" == 0 ]
check "and its line cleared" [ -z "$(screen_text | grep quartole-csv)" ]
tm kill-server

in_pane "bash slow.sh | '$CSV' import p - --quiet"
said=no
screen_shows quartole-csv 6 && said=yes
check "--quiet: nothing said" [ "$said" == no ]
wait_exit 15
check "--quiet: the import is done" [ "$(cat status)" == 0 ]
tm kill-server

bash slow.sh | "$CSV" import p - 2> err
check "into a file: nothing said" [ ! -s err ]
check "every row taken" [ "$("$CSV" export p | wc -l)" == $((1 + 1 + 3 * 200000)) ]

# An export to standard output, a pipe that takes its rows slowly, with
# standard error the terminal: no line is drawn, since standard output may
# well be that terminal too, where it would be drawn over the rows.
"$CSV" export p -o want.csv
cat > slow_reader.sh <<'READER'
sleep 2
while IFS= read -r line; do printf '%s\n' "$line"; done
READER
in_pane "'$CSV' export p | bash slow_reader.sh > got.csv"
said=no
screen_shows quartole-csv 6 && said=yes
check "an export to standard output says nothing on the terminal" [ "$said" == no ]
wait_exit 60
check "the export is done" [ "$(cat status)" == 0 ]
check "its rows are the rows, and nothing else" cmp -s got.csv want.csv
tm kill-server
finish
