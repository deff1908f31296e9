#!/usr/bin/env bash
# The bash completion of korvane-sim offers its options and their values,
# and offers exactly the options that the manual page and --help document.
# Usage: sim_completion_test.sh <completion script> <manual page> <korvane-sim>
set -u
export LC_ALL=C
completion=$1
man_page=$2
simulator=$3
failures=0

# shellcheck source=/dev/null
source "$completion" || { echo "cannot source $completion"; exit 1; }

# Completions for the words in "$@" (the first is the program), with the
# cursor on the last word, one per line, sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _korvane_sim korvane-sim "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local name=$1 expected=$2
  shift 2
  local got
  got=$(complete_words "$@")
  if [[ $got != "$expected" ]]; then
    echo "FAIL $name: completing '$*'"
    echo "  expected: $(echo "$expected" | tr '\n' ' ')"
    echo "  got:      $(echo "$got" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
}

expect "option prefix" $'--flash-in=\n--flash-out=' korvane-sim --once --fl
expect "flags and valued options" $'--half-duplex\n--hang-up-after=\n--help\n--high-bytes=\n--host-ignores-xoff' korvane-sim --h
# bash splits "--crp=n" at the "=" by default; other set-ups keep one word.
expect "value after '=' (split)" $'noisp\nnone' korvane-sim --crp = n
expect "value right after '='" $'1\n2\n3\nnoisp\nnone' korvane-sim --crp =
expect "value in one word" $'--crp=noisp\n--crp=none' korvane-sim --crp=n
expect "value as the next word" $'1\n2\n3\nnoisp\nnone' korvane-sim --crp ""
expect "where the manuals are silent" $'flash\nrom' korvane-sim --read-at-zero =
expect "the blank check of sector 0" $'--blank-check-zero=flash' korvane-sim --blank-check-zero=f
expect "the read acknowledge echo" $'off\non' korvane-sim --read-ack-echo ""
expect "no completion for numbers" "" korvane-sim --latency = 1
expect "parts from the simulator" $'LPC1763\nLPC1764\nLPC1765\nLPC1766\nLPC1767\nLPC1768\nLPC1769' \
  "$simulator" --part = LPC176
expect "ADuC70xx parts" $'ADuC7020\nADuC7021\nADuC7022\nADuC7023\nADuC7024\nADuC7025\nADuC7026\nADuC7027\nADuC7028\nADuC7029' \
  "$simulator" --part ADuC702

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/firmware.hex" "$scratch/flash.bin"
(cd "$scratch" && expect "files for --expect" $'firmware.hex' korvane-sim --expect = fir) ||
  failures=$((failures + 1))

# Offered, documented in the manual page, and listed by --help: one set.
offered=$(complete_words korvane-sim -- | sed 's/=$//' | sort -u)
documented=$(sed -n '/^\.SH OPTIONS/,/^\.SH EXIT/p' "$man_page" |
  awk 'previous == ".TP" { print } { previous = $0 }' |
  sed -n 's/^\.B[IR]\{0,1\} \\-\\-\([a-z\\-]*\).*/--\1/p' | sed 's/\\-/-/g' | sort -u)
listed=$("$simulator" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | sort -u)
if [[ $offered != "$documented" ]]; then
  echo "FAIL options: completion and manual page disagree"
  diff <(echo "$offered") <(echo "$documented") | sed 's/^/  /'
  failures=$((failures + 1))
fi
if [[ $offered != "$listed" ]]; then
  echo "FAIL options: completion and --help disagree"
  diff <(echo "$offered") <(echo "$listed") | sed 's/^/  /'
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures completion check(s) failed"
  exit 1
fi
echo "korvane-sim bash completion checks passed ($(wc -l <<<"$offered") options)"
