# Included by ctest after the end-to-end tests are discovered
# (korvane_e2e_tests_TESTS holds their names).
#
# Label "rows": the download into every row of the LPC part table. It proves
# the rows, not the build, so the cross-architecture presets leave it out and
# the native suites (ci, asan) run it.
foreach(test IN LISTS korvane_e2e_tests_TESTS)
  if(test MATCHES "/LpcEveryRow\\.")
    set_tests_properties("${test}" PROPERTIES LABELS "e2e;rows")
  endif()
endforeach()

# Typed keys must reach the target within a second: no other test shares the
# machine with it.
set(typing TerminalConsole.TwoHundredTypedCharactersReachTheTargetWithinASecond)
list(FIND korvane_e2e_tests_TESTS ${typing} found)
if(NOT found EQUAL -1)
  set_tests_properties(${typing} PROPERTIES RUN_SERIAL ON)
endif()
