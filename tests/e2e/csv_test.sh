# quartole-csv at a shell: its messages and exit statuses, standard input,
# and CSV that the sqlite3 shell writes and reads.
source "$(dirname "$0")/lib.sh" "$1"
CSV=$(readlink -f "$2")

# status_of CMD...: the exit status, with standard error kept in err.
status_of() { "$@" > out 2> err; echo $?; }

check "--help" [ "$(status_of "$CSV" --help)" == 0 ]
check "--help text" grep -q "^Usage: quartole-csv COMMAND NAME" out
check "--version" [ "$(status_of "$CSV" --version)" == 0 ]
check "no command: usage error" [ "$(status_of "$CSV")" == 2 ]
check "usage error says so" [ "$(cat err)" == "quartole-csv: no command given
Try 'quartole-csv --help'." ]
check "unknown command" [ "$(status_of "$CSV" frobnicate DB)" == 2 ]
check "unknown option" [ "$(status_of "$CSV" export DB --bogus)" == 2 ]
check "import's options are import's" [ "$(status_of "$CSV" export DB --replace)" == 2 ]

# Each wrong command line: status 2, what is wrong, and where to look.
printf 'name\nann\n' > p.csv
while IFS='|' read -r args said; do
  eval "set -- $args"
  check "usage: $args" [ "$(status_of "$CSV" "$@")" == 2 ]
  check "usage: $args: said" [ "$(cat err)" == "quartole-csv: $said
Try 'quartole-csv --help'." ]
done <<'TABLE'
create x p.csv --min-width=0|--min-width: '0' is not 1 to 60
create x p.csv --min-width=abc|--min-width: 'abc' is not 1 to 60
create x p.csv --width=NAME|--width: 'NAME' is not NAME=N, N 1 to 60
create x p.csv --width=NAME=61|--width: 'NAME=61' is not NAME=N, N 1 to 60
export p -d ab|--delimiter: 'ab' is not one ASCII character to separate values
export p -d '"'|--delimiter: '"' is not one ASCII character to separate values
export p --delimiter|option '--delimiter' needs a value
export p -o|option '-o' needs a value
export p --lf=3|option '--lf' takes no value
create x|create: no CSV file given (- for standard input)
check p -t|check: --tabs is export's, import's, create's and edit's
export p --codepage=CP850|export: --codepage is create's
export p --dry-run|export: --dry-run is import's, delete's and undo's
import p --where='NAME EQ a'|import: --where is export's, delete's and edit's
check p --quiet --wait=1 --lf|check: --lf is export's
delete p|delete: no --where given (import --replace with a header row alone removes every record)
export p --where=NAME|--where 'NAME': no operator (FIELD OP CRITERIA, OP one of LT MT EQ NE LE ME)
export p --where='NAME XX a'|--where 'NAME XX a': 'XX' is no operator (FIELD OP CRITERIA, OP one of LT MT EQ NE LE ME)
export p --fields=A,,B|--fields: 'A,,B' is not a list of field names separated by commas
import p --wait=soon|--wait: 'soon' is not a number of seconds
create x p.csv --codepage=UTF-8|--codepage: UTF-8 is not a single-byte character set
create x p.csv -e NOPE|--encoding: 'NOPE' names no character set known here
export a/b|'a/b' is not a database name (1 to 10 printable ASCII characters, no '/'; a letter beyond ASCII is left out, as the menu takes none)
export abcdefghijk|'abcdefghijk' is not a database name (1 to 10 printable ASCII characters, no '/'; a letter beyond ASCII is left out, as the menu takes none)
export $'a\e[2J'|'a\x1b[2J' is not a database name (1 to 10 printable ASCII characters, no '/'; a letter beyond ASCII is left out, as the menu takes none)
export p extra|export: too many arguments
sort p NAME:x|sort: 'NAME:x' is not FIELD or FIELD:d
export p --sort=NAME,:d|--sort: ':d' is not FIELD or FIELD:d
export|export: no database name given
TABLE

# What the files or the input do not allow: status 1 and the reason.
printf 'xx' > BAD.FLD
: > BAD.DBS
mkdir adir
while IFS='|' read -r args said; do
  eval "set -- $args"
  check "data: $args" [ "$(status_of "$CSV" "$@")" == 1 ]
  check "data: $args: said" [ "$(cat err)" == "quartole-csv: $said" ]
done <<'TABLE'
export bad|BAD.FLD: shorter than its 3-byte header
check bad|BAD.FLD is malformed: shorter than its 3-byte header
export nodb|cannot open NODB.FLD: No such file or directory
import bad adir|BAD.FLD: shorter than its 3-byte header
TABLE

# A letter the code page lacks: said, and that --codepage chooses another.
printf 'name\n\xc5\xbean\n' > z.csv
check "a letter CP437 lacks: status 1" [ "$(LC_ALL=C.UTF-8 status_of "$CSV" create zz z.csv)" == 1 ]
check "said, with what chooses another page" [ "$(cat err)" == "quartole-csv: z.csv:2: field NAME: 'ž' is not in code page CP437
quartole-csv: --codepage chooses another code page for the new database (CP1252, CP850, ISO-8859-2, ...)" ]
check "and taken with it" [ "$(LC_ALL=C.UTF-8 status_of "$CSV" create zz z.csv --codepage=ISO-8859-2)" == 0 ]
check "as that page's byte" [ "$(hex ZZ.DBS)" == "be616e" ]

# A code page's name from outside is escaped in what is said of it.
check "QUARTOLE_CODEPAGE with an ESC" [ "$(QUARTOLE_CODEPAGE=$'CP\e[2J' status_of "$CSV" create y p.csv)" == 1 ]
check "said escaped" [ "$(cat err)" == "quartole-csv: QUARTOLE_CODEPAGE: 'CP\x1b[2J' names no character set known here" ]
check "--codepage with an ESC" [ "$(status_of "$CSV" create x p.csv --codepage=$'\e[2J')" == 2 ]
check "said escaped" [ "$(head -1 err)" == "quartole-csv: --codepage: '\x1b[2J' names no character set known here" ]

# create from a file, then what check says.
printf 'name,city\r\nann,rome\r\n"smith, jr",oslo\r\n' > people.csv
check "create" [ "$(status_of "$CSV" create people people.csv)" == 0 ]
check "create's files" [ "$(cat PEOPLE.DBS)" == "ann      romesmith, jroslo" ]
check "check" [ "$(status_of "$CSV" check people)" == 0 ]
check "check's report" [ "$(cat out)" == "PEOPLE.FLD: 2 fields
  NAME             9
  CITY             4
code page CP437, from the default, there being no PEOPLE.CPG
PEOPLE.DBS: 2 records of 13 bytes" ]
check "create refuses an existing database" [ "$(status_of "$CSV" create people people.csv)" == 1 ]
check "and says why" [ "$(cat err)" == "quartole-csv: PEOPLE.FLD exists; create makes new databases only" ]

# import from standard input; its errors, all of them, and nothing written.
printf 'city,name\nlima,cy\n' | "$CSV" import people
check "import from standard input" [ "$(tail -c 13 PEOPLE.DBS)" == "cy       lima" ]
printf 'name,city\nbob,oslo\nlongername,x\nal,"a\nb"\nann\n' > bad.csv
check "bad rows: status 1" [ "$(status_of "$CSV" import people bad.csv)" == 1 ]
check "bad rows: each named" [ "$(cat err)" == "quartole-csv: bad.csv:3: field NAME: 10 characters, width is 9
quartole-csv: bad.csv:6: 1 value, 2 columns (--ragged takes a short row)" ]
check "bad rows: nothing written" [ "$(stat -c %s PEOPLE.DBS)" == 39 ]
printf 'name,zip\nbob,123\n' > extra.csv
check "a column that names no field" [ "$(status_of "$CSV" import people extra.csv)" == 1 ]
check "said with its line" [ "$(cat err)" == "quartole-csv: extra.csv:1: column 'zip': names no field" ]
check "--ignore-extra" [ "$(status_of "$CSV" import people extra.csv --ignore-extra)" == 0 ]

printf 'al,quit\n' > plain.csv
check "--no-header: columns in field order" [ "$(status_of "$CSV" import people plain.csv --no-header)" == 0 ]
check "--no-header: the record" [ "$(tail -c 13 PEOPLE.DBS)" == "al       quit" ]

# export: CRLF by default, LF asked for, into a file.
check "export" [ "$(status_of "$CSV" export people --lf -o people.out)" == 0 ]
check "exported rows" [ "$(cat people.out)" == 'NAME,CITY
ann,rome
"smith, jr",oslo
cy,lima
bob,
al,quit' ]
printf 'x' >> PEOPLE.DBS
check "an incomplete last record: status 1" [ "$(status_of "$CSV" export people)" == 1 ]
check "and its bytes counted" [ "$(cat err)" == "quartole-csv: PEOPLE.DBS: 1 byte of an incomplete last record not exported" ]
check "the whole records still out" [ "$(wc -l < out)" == 6 ]
check "in sort order too: status 1" [ "$(status_of "$CSV" export people --sort NAME)" == 1 ]
check "and its bytes counted" [ "$(cat err)" == "quartole-csv: PEOPLE.DBS: 1 byte of an incomplete last record not exported" ]
check "the whole records out, sorted" [ "$(sed -n 2p out)" == $'al,quit\r' ]

# Real peers: the sqlite3 shell's CSV in, ours into sqlite3.
if command -v sqlite3 > /dev/null; then
  sqlite3 :memory: <<'SQL'
create table t(name text, city text);
insert into t values ('ann', 'rome'), ('o''neil, j', 'x"y'), ('  sp', '');
.headers on
.mode csv
.once from_sqlite.csv
select * from t;
SQL
  check "sqlite3's CSV creates a database" [ "$(status_of "$CSV" create peers from_sqlite.csv)" == 0 ]
  check "with sqlite3's values" [ "$(cat PEERS.DBS)" == "ann      romeo'neil, jx\"y   sp         " ]
  "$CSV" export peers -o for_sqlite.csv
  got=$(sqlite3 :memory: ".import --csv for_sqlite.csv t" "select name || '|' || city from t;")
  check "sqlite3 reads our CSV with the same values" [ "$got" == "ann|rome
o'neil, j|x\"y
  sp|" ]
else
  echo "# sqlite3 missing: the peer checks are skipped"
fi
# A reader that goes away ends an export quietly, as by SIGPIPE.
seq 1 200000 | awk 'BEGIN { print "n" } { print "r" $1 }' > many.csv
"$CSV" create many many.csv
"$CSV" export many 2> pipe.err | head -n 2 > /dev/null
check "export into a pipe whose reader goes: status 141" [ "${PIPESTATUS[0]}" == 141 ]
check "and nothing said" [ ! -s pipe.err ]
check "a database named by its file" [ "$(status_of "$CSV" export MANY.DBS --where 'N EQ r200000' --lf)" == 0 ]
check "is the database" [ "$(cat out)" == "N
r200000" ]

finish
