#!/usr/bin/env bash
# Plays one example script headless with a fresh NVRAM file, in a directory of its own
# (so the files it writes land there), and checks the exit code its "# exit: N" line names.
# A "# options: ..." line adds simulator options.
set -uo pipefail
sim=$1
script=$2
want=$(sed -n 's/^# exit: \([0-9]*\).*/\1/p' "$script" | head -1)
if [ -z "$want" ]; then
  echo "$script has no '# exit: N' line" >&2
  exit 1
fi
# "# options: ..." adds simulator options (a demonstration in place of the driver, ...).
read -r -a options <<<"$(sed -n 's/^# options: //p' "$script" | head -1)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$sim" "${options[@]}" --headless --script "$script" --nvram "$work/board.nvram" --log "$work/machine.log" </dev/null >"$work/screen.txt"
got=$?
if [ "$got" != "$want" ]; then
  echo "$(basename "$script"): exit $got, wanted $want" >&2
  echo "--- last lines of the console ---" >&2
  tail -20 "$work/screen.txt" >&2
  exit 1
fi
echo "$(basename "$script"): exit $got as wanted"
