#!/usr/bin/env bash
# The bash completion offers korvane's options, serial devices, baud rates
# and image files, and knows exactly the options the manual page documents.
# Usage: completion_test.sh <completion script> <manual page>
set -u
completion=$1
man_page=$2
failures=0

# shellcheck source=/dev/null
source "$completion" || { echo "cannot source $completion"; exit 1; }

# Completions for the command line in "$@" with the cursor on the last word,
# one per line, sorted.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _korvane korvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local name=$1 expected=$2
  shift 2
  local got
  got=$(complete_line "$@")
  if [[ $got != "$expected" ]]; then
    echo "FAIL $name: completing '$*'"
    echo "  expected: $(echo "$expected" | tr '\n' ' ')"
    echo "  got:      $(echo "$got" | tr '\n' ' ')"
    failures=$((failures + 1))
    return 1
  fi
}

expect "option prefix" $'-debug0\n-debug1\n-debug2\n-debug3\n-debug4\n-debug5\n-detectonly' korvane -de
expect "options that take a number" $'-gpiochip\n-gpioisp\n-gpiorst' korvane -wipe -gpio
expect "one option that takes a value" $'-gpiochip' korvane -gpioc
expect "target families" $'-ADARM' korvane -AD
expect "letter case ignored" $'-Verify\n-verifyonly' korvane -v
expect "letter case ignored, upper" $'-wipe\n-writedelay' korvane -W
expect "lower-case family" $'-ADARM' korvane -adarm
expect "long options" $'--help\n--list-ports\n--version' korvane --
expect "terminal options" $'-term\n-termonly' korvane -term
expect "operations before one is chosen" $'-serialnumber\n-stream' korvane -wipe -s
expect "no second operation" $'-stream' korvane -readback=0x0,4 a.bin -s
expect "not the same operation again, letter case aside" '' korvane -ERASEONLY -erase
expect "baud rate after the device" $'115200\n1152000' korvane fw.hex /dev/null 11
expect "every baud rate" $'115200\n1152000\n19200\n230400\n38400\n460800\n57600\n576000\n921600\n9600' \
  korvane fw.hex /dev/null ""
expect "crystal after the baud rate" $'12000' korvane fw.hex /dev/null 115200 12
expect "network port scheme" $'rfc2217://' korvane fw.hex rfc
expect "baud rate after a network port" $'230400' korvane fw.hex rfc2217://exporter:4001 23
expect "crystal after a network port's rate" $'12000' korvane fw.hex tcp://exporter:4001 115200 12
expect "record option" $'-record=' korvane -reco
expect "baud rate after several devices" $'115200\n1152000' korvane fw.hex /dev/tty,/dev/null 11
expect "crystal after several devices" $'12000' korvane fw.hex /dev/tty,/dev/null 115200 12

got=$(complete_line korvane fw.hex /dev/tty)
if ! grep -qx /dev/tty <<<"$got"; then
  echo "FAIL device: '/dev/tty' not offered for /dev/tty, got: $got"
  failures=$((failures + 1))
fi
if grep -qv '^/dev/tty' <<<"$got"; then
  echo "FAIL device: offered more than tty devices: $got"
  failures=$((failures + 1))
fi

# Several devices: the last one is completed, the ones before it kept.
got=$(complete_line korvane fw.hex /dev/null,/dev/tty)
if ! grep -qx /dev/null,/dev/tty <<<"$got" || grep -qv '^/dev/null,/dev/tty' <<<"$got"; then
  echo "FAIL several devices: completing '/dev/null,/dev/tty' gave: $got"
  failures=$((failures + 1))
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/firmware.hex" "$scratch/firmware.bin" "$scratch/other.txt"
(cd "$scratch" && expect "image files" $'firmware.bin\nfirmware.hex' korvane -bin fir) || failures=$((failures + 1))
(cd "$scratch" && expect "record file" $'-record=other.txt' korvane -record=oth) || failures=$((failures + 1))

# The options offered and the options the manual page documents are the
# same set ("-debug<n>" counted once).
offered=$(complete_line korvane - | sed 's/^-debug[0-9]$/-debug/; s/=$//' | sort -u)
documented=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$man_page" |
  sed -n 's/^\.BI\{0,1\} \(\(\\-\)\{1,2\}[A-Za-z]*\(\\-[A-Za-z][A-Za-z]*\)*\).*/\1/p' |
  sed 's/\\-/-/g' | sort -u)
if [[ $offered != "$documented" ]]; then
  echo "FAIL options: completion and manual page disagree"
  diff <(echo "$offered") <(echo "$documented") | sed 's/^/  /'
  failures=$((failures + 1))
fi
if (($(wc -l <<<"$documented") != 36)); then
  echo "FAIL options: the manual page documents $(wc -l <<<"$documented") options, not 36"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures completion check(s) failed"
  exit 1
fi
echo "bash completion checks passed"
