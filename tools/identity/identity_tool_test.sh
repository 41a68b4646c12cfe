#!/bin/sh
# Runs lanterna-identity as a user would: both SMBIOS file layouts, a bad
# file, and the default report of this machine.
set -eu
tool="$1"
data="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for file in thinkpad.dmidump thinkpad.rsmb; do
  "$tool" --smbios "$data/$file" > "$work/out"
  cmp "$work/out" "$data/thinkpad.expected"
done

# A table of a refused version (2.9) and a file that is not there: clear
# error, non-zero exit, nothing on standard output.
printf '\000\002\011\000\000\000\000\000' > "$work/v29"
for file in "$work/v29" "$work/missing"; do
  if "$tool" --smbios "$file" > "$work/out" 2> "$work/err"; then
    echo "accepted $file"; exit 1
  fi
  test ! -s "$work/out"
  grep -q "lanterna-identity: " "$work/err"
done

# The machine string with its suffix, then 32 and 8 lowercase hex digits.
"$tool" > "$work/out"
grep -q '^_VER_3.0$' "$work/out"
tail -n 2 "$work/out" | head -n 1 | grep -Eq '^[0-9a-f]{32}$'
tail -n 1 "$work/out" | grep -Eq '^[0-9a-f]{8}$'
echo ok
