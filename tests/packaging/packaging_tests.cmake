# The installed tree, the manual pages, the bash completions, the Debian
# package and the binaries' hardening, checked in every test run.
set(KORVANE_PACKAGING_TEST_ARGS
  -DBUILD_DIR=${CMAKE_BINARY_DIR}
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DBINDIR=${CMAKE_INSTALL_BINDIR}
  -DMANDIR=${KORVANE_MAN_INSTALL_DIR}
  -DCOMPLETIONDIR=${KORVANE_COMPLETION_INSTALL_DIR}
  -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
  -DSHAREDIR=${KORVANE_SHARE_INSTALL_DIR}
  -DCPACK=${CMAKE_CPACK_COMMAND})
set(tests_dir ${PROJECT_SOURCE_DIR}/tests/packaging)
add_test(NAME packaging.install_puts_programs_man_pages_completions_and_docs
  COMMAND ${CMAKE_COMMAND} ${KORVANE_PACKAGING_TEST_ARGS} -P ${tests_dir}/check_install.cmake)
add_test(NAME packaging.man_page_formats_without_warnings
  COMMAND ${CMAKE_COMMAND} ${KORVANE_PACKAGING_TEST_ARGS}
          -DMAN_SOURCE=${PROJECT_SOURCE_DIR}/docs/korvane.1 -P ${tests_dir}/check_man_page.cmake)
add_test(NAME packaging.sim_man_page_formats_without_warnings
  COMMAND ${CMAKE_COMMAND} ${KORVANE_PACKAGING_TEST_ARGS}
          -DMAN_SOURCE=${PROJECT_SOURCE_DIR}/docs/korvane-sim.1
          "-DNEEDED=NAME;SYNOPSIS;DESCRIPTION;OPTIONS;EXIT STATUS;FILES;EXAMPLES;--expect;--version"
          "-DSTATUSES=0;1;2;3" "-DWHATIS=korvane-sim - simulate"
          -P ${tests_dir}/check_man_page.cmake)
add_test(NAME packaging.deb_holds_the_files_and_computed_depends
  COMMAND ${CMAKE_COMMAND} ${KORVANE_PACKAGING_TEST_ARGS} -P ${tests_dir}/check_deb.cmake)
add_test(NAME packaging.bash_completion_offers_options_devices_and_rates
  COMMAND bash ${tests_dir}/completion_test.sh ${PROJECT_SOURCE_DIR}/packaging/bash-completion/korvane
               ${PROJECT_SOURCE_DIR}/docs/korvane.1)
add_test(NAME packaging.sim_bash_completion_offers_the_documented_options
  COMMAND bash ${tests_dir}/sim_completion_test.sh
               ${PROJECT_SOURCE_DIR}/packaging/bash-completion/korvane-sim
               ${PROJECT_SOURCE_DIR}/docs/korvane-sim.1 $<TARGET_FILE:korvane-sim>)
set(packaging_tests
  packaging.install_puts_programs_man_pages_completions_and_docs
  packaging.man_page_formats_without_warnings
  packaging.sim_man_page_formats_without_warnings
  packaging.deb_holds_the_files_and_computed_depends
  packaging.bash_completion_offers_options_devices_and_rates
  packaging.sim_bash_completion_offers_the_documented_options)
# The sanitizer and fuzzing builds are not hardened (see cmake/hardening.cmake).
if(KORVANE_HARDENED)
  add_test(NAME packaging.programs_are_hardened
    COMMAND bash ${tests_dir}/check_hardening.sh $<TARGET_FILE:korvane> $<TARGET_FILE:korvane-sim>)
  list(APPEND packaging_tests packaging.programs_are_hardened)
endif()
set_tests_properties(${packaging_tests} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:" TIMEOUT 120)
