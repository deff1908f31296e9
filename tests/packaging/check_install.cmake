# `cmake --install` into a scratch prefix must yield exactly both programs,
# their manual pages (compressed) and bash completions, each program's
# licence as the copyright file, changelog and README, the udev rule, and
# the labgrid driver, its example environment and the example image under
# share/korvane, at the GNU install locations, with the contents of the
# source files.
set(prefix ${BUILD_DIR}/packaging-check/install)
file(REMOVE_RECURSE ${prefix})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

# Installed path -> source it must equal ("" for the programs).
set(programs ${prefix}/${BINDIR}/korvane ${prefix}/${BINDIR}/korvane-sim)
set(copies
  "${prefix}/${MANDIR}/korvane.1.gz=${SOURCE_DIR}/docs/korvane.1"
  "${prefix}/${MANDIR}/korvane-sim.1.gz=${SOURCE_DIR}/docs/korvane-sim.1"
  "${prefix}/${COMPLETIONDIR}/korvane=${SOURCE_DIR}/packaging/bash-completion/korvane"
  "${prefix}/${COMPLETIONDIR}/korvane-sim=${SOURCE_DIR}/packaging/bash-completion/korvane-sim"
  "${prefix}/${DOCDIR}/copyright=${SOURCE_DIR}/LICENSE"
  "${prefix}/${DOCDIR}/changelog.gz=${SOURCE_DIR}/packaging/debian/changelog"
  "${prefix}/${DOCDIR}/README.md=${SOURCE_DIR}/README.md"
  "${prefix}/${DOCDIR}-sim/copyright=${SOURCE_DIR}/LICENSE"
  "${prefix}/${DOCDIR}-sim/changelog.gz=${SOURCE_DIR}/packaging/debian/changelog"
  "${prefix}/${DOCDIR}-sim/README.md=${SOURCE_DIR}/sim/README.md"
  "${prefix}/lib/udev/rules.d/60-korvane.rules=${SOURCE_DIR}/packaging/udev/60-korvane.rules"
  "${prefix}/${SHAREDIR}/labgrid/korvanedriver.py=${SOURCE_DIR}/contrib/labgrid/korvanedriver.py"
  "${prefix}/${SHAREDIR}/labgrid/example-env.yaml=${SOURCE_DIR}/contrib/labgrid/example-env.yaml"
  "${prefix}/${SHAREDIR}/examples/lpc1768-blinky.hex=${SOURCE_DIR}/examples/lpc1768-blinky.hex")

set(expected ${programs})
foreach(program IN LISTS programs)
  execute_process(COMMAND test -x ${program} RESULT_VARIABLE not_executable)
  if(NOT not_executable EQUAL 0)
    message(FATAL_ERROR "not installed as an executable: ${program}\ninstall said:\n${output}")
  endif()
endforeach()
foreach(pair IN LISTS copies)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 installed)
  list(GET pair 1 source)
  list(APPEND expected ${installed})
  if(NOT EXISTS ${installed})
    message(FATAL_ERROR "not installed: ${installed}\ninstall said:\n${output}")
  endif()
  if(installed MATCHES "\\.gz$")
    execute_process(COMMAND gzip -dc ${installed} OUTPUT_VARIABLE contents RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "not a valid gzip file: ${installed}")
    endif()
  else()
    file(READ ${installed} contents)
  endif()
  file(READ ${source} wanted)
  if(NOT contents STREQUAL wanted)
    message(FATAL_ERROR "${installed} differs from ${source}")
  endif()
endforeach()

# Nothing else: a packager's file list is exactly these.
file(STRINGS ${BUILD_DIR}/install_manifest.txt manifest)
list(SORT manifest)
list(SORT expected)
if(NOT manifest STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${manifest}\nexpected:\n  ${expected}")
endif()

file(REMOVE_RECURSE ${BUILD_DIR}/packaging-check/install)
message(STATUS "installed: ${expected}")
