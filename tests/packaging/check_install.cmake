# `cmake --install` into a scratch prefix must yield exactly the binary, the
# simulator, the manual page and the bash completion, at the GNU install locations, with
# the contents of the source files.
set(prefix ${BUILD_DIR}/packaging-check/install)
file(REMOVE_RECURSE ${prefix})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(binary ${prefix}/${BINDIR}/korvane)
set(simulator ${prefix}/${BINDIR}/korvane-sim)
set(man_page ${prefix}/${MAN_PAGE})
set(completion ${prefix}/${COMPLETION})
foreach(path IN ITEMS ${binary} ${simulator} ${man_page} ${completion})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}\ninstall said:\n${output}")
  endif()
endforeach()

execute_process(COMMAND test -x ${binary} RESULT_VARIABLE not_executable)
if(NOT not_executable EQUAL 0)
  message(FATAL_ERROR "installed binary is not executable: ${binary}")
endif()

file(SHA256 ${COMPLETION_SOURCE} wanted)
file(SHA256 ${completion} got)
if(NOT wanted STREQUAL got)
  message(FATAL_ERROR "installed completion differs from ${COMPLETION_SOURCE}")
endif()

if(man_page MATCHES "\\.gz$")
  execute_process(COMMAND gzip -dc ${man_page} OUTPUT_VARIABLE installed_man RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "installed manual page is not a valid gzip file: ${man_page}")
  endif()
else()
  file(READ ${man_page} installed_man)
endif()
file(READ ${MAN_SOURCE} source_man)
if(NOT installed_man STREQUAL source_man)
  message(FATAL_ERROR "installed manual page differs from ${MAN_SOURCE}")
endif()

# Nothing else: a packager's file list is exactly these four.
file(STRINGS ${BUILD_DIR}/install_manifest.txt manifest)
list(SORT manifest)
set(expected ${binary} ${simulator} ${man_page} ${completion})
list(SORT expected)
if(NOT manifest STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${manifest}\nexpected:\n  ${expected}")
endif()

file(REMOVE_RECURSE ${BUILD_DIR}/packaging-check/install)
message(STATUS "installed: ${expected}")
