#!/usr/bin/env bash
# tools/demo installs the build group and nothing else, and the build group
# is exactly the packages that building korvane and korvane-sim needs
# (tests/tools/build-group.txt): none of the tool chains, emulators, kernels
# or farm tools that the other groups bring. Reads the scripts only; needs
# no network and installs nothing.
#
#   demo_installs_build_group_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
install_deps=$source_dir/tools/install-deps
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# The demo asks for the build group by name, and for nothing else.
mapfile -t calls < <(grep -E '^[^#]*tools/install-deps' "$source_dir/tools/demo")
if [[ ${#calls[@]} -ne 1 ]]; then
  fail "tools/demo calls tools/install-deps ${#calls[@]} times: ${calls[*]}"
elif [[ ! ${calls[0]} =~ tools/install-deps\ build$ ]]; then
  fail "tools/demo installs more than the build group: ${calls[0]}"
fi
# ... and builds only the two programs, in a tree without the test suites.
grep -Eq -- '--target korvane korvane-sim$' "$source_dir/tools/demo" ||
  fail "tools/demo does not build only korvane and korvane-sim"
grep -Eq -- '-DKORVANE_BUILD_TESTS=OFF' "$source_dir/tools/demo" ||
  fail "tools/demo configures the test suites (they need GoogleTest, which is not in the build group)"

# The build group is the expected list.
expected=$(grep -v '^#' "$source_dir/tests/tools/build-group.txt" | sort)
actual=$(bash "$install_deps" --list build | sort)
if [[ $expected != "$actual" ]]; then
  fail "the build group differs from tests/tools/build-group.txt:"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi

# No package of the heavy groups slipped into it, and every group lists
# something; an unknown group is refused.
for group in test package cross guest fuzz farm; do
  members=$(bash "$install_deps" --list "$group") || fail "no group $group"
  [[ -n $members ]] || fail "group $group is empty"
done
for heavy in $(bash "$install_deps" --list cross guest fuzz farm package); do
  grep -qx -- "$heavy" <<<"$actual" && fail "the build group holds $heavy"
done
if bash "$install_deps" --list no-such-group >/dev/null 2>&1; then
  fail "--list accepted a group that does not exist"
fi
# Without arguments it is every group, as before the groups.
all=$(bash "$install_deps" --list | sort)
union=$(bash "$install_deps" --list build test package cross guest fuzz farm | sort)
[[ $all == "$union" ]] || fail "no argument is not every group"

# Where this machine knows the archive (after apt-get update), every package
# of the build group is one that Debian has.
# apt-cache answers from the local lists, in one call for them all.
if command -v apt-cache >/dev/null; then
  policy=$(apt-cache policy $actual 2>/dev/null || true)
  if grep -q 'Candidate:' <<<"$policy"; then
    for package in $actual; do
      awk -v p="$package:" '$1 == p {found = 1; next} found && /Candidate:/ {print $2; exit}' \
        <<<"$policy" | grep -qv '(none)' || fail "Debian has no package $package"
    done
  fi
fi

if ((failed)); then exit 1; fi
echo "the demo installs the build group only: $(echo $actual)"
