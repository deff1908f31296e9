# CPack must build a Debian package that holds exactly the installed files
# under /usr (tests/packaging/deb-files.txt), names a maintainer and a
# description, and carries the library dependencies that dpkg-shlibdeps
# computed.
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS OR NOT CPACK)
  message("SKIPPED: dpkg-deb, dpkg-shlibdeps or cpack is missing")
  return()
endif()

set(work ${BUILD_DIR}/packaging-check/deb)
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${work}
  WORKING_DIRECTORY ${BUILD_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()
file(GLOB debs ${work}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${work}, found: ${debs}\n${output}")
endif()

execute_process(COMMAND ${DPKG_DEB} --contents ${debs} OUTPUT_VARIABLE contents
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot list ${debs}")
endif()
# Regular files only (lines of "-rw..."), by their path.
string(REPLACE "\n" ";" lines "${contents}")
set(files)
foreach(line IN LISTS lines)
  if(line MATCHES "^-[^ ]+ .* \\./(.*)$")
    list(APPEND files "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT files)
file(STRINGS ${SOURCE_DIR}/tests/packaging/deb-files.txt expected REGEX "^[^#]")
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the package's files:\n  ${files}\nexpected (deb-files.txt):\n  ${expected}")
endif()

foreach(field IN ITEMS Package Maintainer Description Section Architecture)
  execute_process(COMMAND ${DPKG_DEB} --field ${debs} ${field}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR value STREQUAL "")
    message(FATAL_ERROR "the package has no ${field} field")
  endif()
  set(field_${field} "${value}")
endforeach()
execute_process(COMMAND ${DPKG_DEB} --field ${debs} Depends
  OUTPUT_VARIABLE field_Depends OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT field_Package STREQUAL "korvane")
  message(FATAL_ERROR "package name is ${field_Package}")
endif()
# A dynamically linked binary must bring its libraries' packages along.
find_program(READELF readelf)
if(READELF)
  execute_process(COMMAND ${READELF} --dynamic ${BUILD_DIR}/korvane OUTPUT_VARIABLE dynamic)
  if(dynamic MATCHES "\\(NEEDED\\)[^\n]*libc\\.so" AND NOT field_Depends MATCHES "libc6 \\(>= ")
    message(FATAL_ERROR "Depends was not computed from the binary: ${field_Depends}")
  endif()
endif()

file(REMOVE_RECURSE ${work})
message(STATUS "Depends: ${field_Depends}")
