#!/usr/bin/env bash
# ensure-packages.sh LIST...: checks with dpkg that every package of
# deps/LIST-packages (build, test, ci) is installed. The missing ones are
# installed with apt-get when run as root; otherwise the one line that would
# install them is printed and the status is 1.
set -eu
missing=()
for part in "$@"; do
  list="$(dirname "$0")/$part-packages"
  for package in $(grep -v '^#' "$list"); do
    dpkg -s "$package" > /dev/null 2>&1 || missing+=("$package")
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing the missing Debian packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
  exit 0
fi
echo "Some Debian packages this project needs are missing. Install them with:" >&2
echo "  sudo apt-get install ${missing[*]}" >&2
exit 1
