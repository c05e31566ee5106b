# The README's two commands set a fresh machine up: make checks the Debian
# packages with dpkg first, each target only those it needs (make run the
# build's, make test the tests' too, CI all), installs the missing ones as
# root, and otherwise prints the one line that installs them and stops.
# dpkg, id and apt-get are stand-ins here.
source "$(dirname "$0")/lib.sh" "$1"
repo=$(cd "$E2E/../.." && pwd)

mkdir fake
cat > fake/dpkg <<'SH'
#!/bin/sh
# Every package is there but those named in $MISSING.
for p in $MISSING; do [ "$2" = "$p" ] && exit 1; done
exit 0
SH
cat > fake/id <<'SH'
#!/bin/sh
echo "${FAKE_UID:-1000}"
SH
cat > fake/apt-get <<'SH'
#!/bin/sh
echo "apt-get $*" >> "$APT_LOG"
SH
chmod +x fake/*
export APT_LOG=$WORK/apt.log

PATH="$WORK/fake:$PATH" MISSING="libcsv-dev tmux" make -s -C "$repo" run BUILD="$WORK/build" \
  > out 2> err < /dev/null
check "a user without the packages: make run stops" [ $? -ne 0 ]
check "before building anything" [ ! -e "$WORK/build" ]
check "and prints the one line that installs the build's" grep -qx "  sudo apt-get install libcsv-dev" err
check "make test checks the tests' too, first" \
  [ "$(make -n -C "$repo" test BUILD="$WORK/build" 2>/dev/null | grep -v '^make' | head -1)" == "bash deps/ensure-packages.sh build test" ]
PATH="$WORK/fake:$PATH" MISSING="libcsv-dev tmux clang" bash "$repo/deps/ensure-packages.sh" build test 2> err
check "the tests' packages: one line for those missing" grep -qx "  sudo apt-get install libcsv-dev tmux" err
check "nothing installed" [ ! -e apt.log ]

PATH="$WORK/fake:$PATH" MISSING="libcsv-dev tmux" FAKE_UID=0 bash "$repo/deps/ensure-packages.sh" build test 2> err
check "root: installed" [ $? -eq 0 ]
check "root: apt-get installs just the missing ones" \
  [ "$(tail -1 apt.log)" == "apt-get install -y -q libcsv-dev tmux" ]

rm -f apt.log
PATH="$WORK/fake:$PATH" MISSING="" bash "$repo/deps/ensure-packages.sh" build test ci > out 2> err
check "all there: status 0" [ $? -eq 0 ]
check "all there: nothing said, nothing installed" test ! -s err -a ! -e apt.log
check "CI asks for every list" grep -qx "bash deps/ensure-packages.sh build test ci" "$repo/.ci/run"
for list in build test ci; do
  check "deps/$list-packages names packages" grep -qv '^#' "$repo/deps/$list-packages"
done
finish
