# Letters beyond ASCII on a UTF-8 terminal: typed into Add they are stored
# as their bytes in the database's code page (CP437), shown as the letters
# they are, and as '?' where the locale has no such letters; on paper they
# are the stored bytes, or UTF-8 when QUARTOLE_PRINTER_CHARSET says so.
source "$(dirname "$0")/lib.sh" "$1"

# The tmux server reads what the program writes as UTF-8.
export LC_ALL=C.UTF-8
define PEOPLE NAME 6
BEFORE="export LANG=C.UTF-8" start 80 25
keys 2; wait_for "FILE NAME:"; literal "people"; keys Enter
check "add form" wait_for "RECORD NUMBER 1"
literal "Müller"
check "the pane shows what was typed" wait_for "NAME: Müller"
keys F1
check "menu after Add" wait_for "Selection ->"
check "stored in CP437" [ "$(hex PEOPLE.DBS)" == "4d816c6c6572" ]
keys 4; wait_for "FILE NAME:"; literal "people"; keys Enter
check "Display shows the letters" wait_for "          Müller"
keys e
wait_for "Selection ->"
print_all people name
check "menu after printing" wait_for "Selection ->"
check "prn holds the stored bytes" grep -q $'M\x81ller' prn
keys 8
check "exit" wait_exit

# The C locale: the letter is '?', the bytes as they were.
BEFORE="export LC_ALL=C" start 80 25
keys 4; wait_for "FILE NAME:"; literal "people"; keys Enter
check "the C locale shows M?ller" wait_for "          M?ller"
keys e
wait_for "Selection ->"
keys 8
wait_exit

# A printer that takes UTF-8.
rm -f prn
BEFORE="export LANG=C.UTF-8 QUARTOLE_PRINTER_CHARSET=UTF-8" start 80 25
print_all people name
check "menu after printing in UTF-8" wait_for "Selection ->"
check "prn holds UTF-8" grep -q "Müller" prn
check "and not the stored bytes" bash -c "! grep -q $'\x81' prn"
keys 8
wait_exit

finish
