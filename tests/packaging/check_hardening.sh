#!/usr/bin/env bash
# Checks that programs carry the hardening of a release build: a position-
# independent executable, relocations read-only after start (RELRO) and
# bound at start (BIND_NOW), the stack protector, and fortified C library
# calls. With --packaged first, also that the compilers' version notes were
# removed (a stripped, packaged program).
# Usage: check_hardening.sh [--packaged] PROGRAM...
set -u
packaged=false
if [[ ${1:-} == --packaged ]]; then
  packaged=true
  shift
fi
if ! command -v readelf >/dev/null; then
  echo "SKIPPED: readelf is not installed"
  exit 0
fi

failures=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}

for program in "$@"; do
  header=$(readelf --file-header --wide "$program") || { fail "$program" "not an ELF file"; continue; }
  dynamic=$(readelf --dynamic --wide "$program")
  segments=$(readelf --program-headers --wide "$program")
  symbols=$(readelf --dyn-syms --wide "$program")
  sections=$(readelf --section-headers --wide "$program")

  grep -Eq 'Type: +DYN' <<<"$header" && grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic" ||
    fail "$program" "not a position-independent executable"
  grep -q GNU_RELRO <<<"$segments" || fail "$program" "no RELRO segment"
  grep -Eq 'BIND_NOW|FLAGS.* NOW' <<<"$dynamic" || fail "$program" "relocations not bound at start"
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program" "no stack protector"
  grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "$program" "no fortified C library call"
  if $packaged; then
    grep -Eq ' \.comment ' <<<"$sections" && fail "$program" "still holds a .comment section"
    grep -Eq ' \.symtab ' <<<"$sections" && fail "$program" "not stripped"
  fi
done

if ((failures > 0)); then
  echo "$failures hardening check(s) failed"
  exit 1
fi
echo "hardening checks passed: $*"
