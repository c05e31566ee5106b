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
# Stand-ins for the first tools a build or CI runs, saying when they ran:
# a command that should have stopped first shows there, and goes no further
# (make test going on would run this test again).
for tool in cmake clang-format; do
  printf '#!/bin/sh\necho "%s ran" >> "$RAN_LOG"\nexit 1\n' "$tool" > "fake/$tool"
done
chmod +x fake/*
export APT_LOG=$WORK/apt.log RAN_LOG=$WORK/ran.log

PATH="$WORK/fake:$PATH" MISSING="libcsv-dev tmux" make -s -C "$repo" run BUILD="$WORK/build" \
  > out 2> err < /dev/null
check "a user without the packages: make run stops" [ $? -ne 0 ]
check "before building anything" [ ! -e "$WORK/build" -a ! -e ran.log ]
check "and prints the one line that installs the build's" grep -qx "  sudo apt-get install libcsv-dev" err
PATH="$WORK/fake:$PATH" MISSING="tmux" make -s -C "$repo" test BUILD="$WORK/build" \
  > out 2> err < /dev/null
check "make test without a test package: stops" [ $? -ne 0 ]
check "before building anything" [ ! -e "$WORK/build" -a ! -e ran.log ]
check "and prints the line that installs the tests' package" grep -qx "  sudo apt-get install tmux" err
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
# CI asks for every list before its first step: with a package of CI's
# own missing, it stops there.
PATH="$WORK/fake:$PATH" MISSING="lintian" bash "$repo/.ci/run" > out 2> err < /dev/null
check "CI without a package of its own: stops" [ $? -ne 0 ]
check "before its first step, saying which" \
  eval '[ ! -e ran.log ] && grep -qx "  sudo apt-get install lintian" err'
for list in build test ci; do
  check "deps/$list-packages names packages" grep -qv '^#' "$repo/deps/$list-packages"
done
finish
