#!/usr/bin/env bash
# The usage text (as "korvane --help" prints it), the manual page and the
# bash completion name the same options, so that none of them can drift
# away from the others. Letter case is ignored, as korvane ignores it;
# "-debug<n>" counts once.
# Usage: option_lists_test.sh <korvane> <completion script> <manual page>
set -u
korvane=$1
completion=$2
man_page=$3

# shellcheck source=/dev/null
source "$completion" || { echo "cannot source $completion"; exit 1; }

normalise() { sed 's/<[a-z]>$//; s/=.*$//; s/^-debug[0-9]*$/-debug/; s/^-try[0-9]*$/-try/' | tr 'A-Z' 'a-z' | sort -u; }

help_text=$("$korvane" --help) || { echo "FAIL: korvane --help ended with status $?"; exit 1; }
# Option lines of the usage: "Options: -bin ...", "         -hex ...",
# "         -h, --help ...".
from_usage=$(sed -n '/^Options:/,/^$/p' <<<"$help_text" |
  sed -n 's/^\(Options:\)\{0,1\} *\(-[-A-Za-z0-9<>=]*\)\(, \(--[a-z]*\)\)\{0,1\} .*/\2 \4/p' |
  tr ' ' '\n' | sed '/^$/d' | normalise)

from_man=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$man_page" |
  sed -n 's/^\.BI\{0,1\} \(\(\\-\)\{1,2\}[A-Za-z]*\(\\-[A-Za-z][A-Za-z]*\)*\).*/\1/p' | sed 's/\\-/-/g' | normalise)

COMP_WORDS=(korvane -)
COMP_CWORD=1
COMPREPLY=()
_korvane korvane - korvane
from_completion=$(printf '%s\n' "${COMPREPLY[@]}" | normalise)

failures=0
compare() {
  local name_a=$1 list_a=$2 name_b=$3 list_b=$4
  if [[ $list_a != "$list_b" ]]; then
    echo "FAIL: $name_a and $name_b name different options"
    diff <(echo "$list_a") <(echo "$list_b") | sed -n 's/^[<>]/  &/p' |
      sed "s/^  </  only in $name_a:/; s/^  >/  only in $name_b:/"
    failures=$((failures + 1))
  fi
}
compare "usage" "$from_usage" "manual page" "$from_man"
compare "usage" "$from_usage" "completion" "$from_completion"
compare "manual page" "$from_man" "completion" "$from_completion"

count=$(wc -l <<<"$from_usage")
if ((count < 26)); then
  echo "FAIL: only $count options found in the usage text"
  failures=$((failures + 1))
fi
if ((failures > 0)); then
  exit 1
fi
echo "usage, manual page and completion name the same $count options"
