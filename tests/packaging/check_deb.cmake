# CPack must build two Debian packages, korvane and korvane-sim, each holding
# exactly its files under /usr (tests/packaging/deb-files*.txt), naming the
# maintainer and homepage of packaging/contacts.cmake and a description, and
# carrying the library dependencies that dpkg-shlibdeps computed.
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
# korvane_check_package(NAME LIST): the package NAME holds exactly the files
# of tests/packaging/LIST and has the control fields a Debian user expects;
# sets field_Depends_<NAME>.
function(korvane_check_package name list)
  file(GLOB deb ${work}/${name}_*.deb)
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one ${name} package in ${work}, found: ${deb}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} --contents ${deb} OUTPUT_VARIABLE contents
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot list ${deb}")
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
  file(STRINGS ${SOURCE_DIR}/tests/packaging/${list} expected REGEX "^[^#]")
  list(SORT expected)
  if(NOT files STREQUAL expected)
    message(FATAL_ERROR "${name}'s files:\n  ${files}\nexpected (${list}):\n  ${expected}")
  endif()

  foreach(field IN ITEMS Package Maintainer Homepage Description Section Architecture)
    execute_process(COMMAND ${DPKG_DEB} --field ${deb} ${field}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR value STREQUAL "")
      message(FATAL_ERROR "${name} has no ${field} field")
    endif()
    set(field_${field} "${value}")
  endforeach()
  if(NOT field_Package STREQUAL name)
    message(FATAL_ERROR "package name is ${field_Package}, not ${name}")
  endif()
  # Maintainer and homepage come from packaging/contacts.cmake, and the
  # changelog's newest entry is signed by that maintainer.
  include(${SOURCE_DIR}/packaging/contacts.cmake)
  if(NOT field_Maintainer STREQUAL KORVANE_MAINTAINER OR NOT field_Homepage STREQUAL KORVANE_HOMEPAGE)
    message(FATAL_ERROR "${name}: Maintainer ${field_Maintainer}, Homepage ${field_Homepage}")
  endif()
  file(STRINGS ${SOURCE_DIR}/packaging/debian/changelog signatures REGEX "^ -- ")
  list(GET signatures 0 newest)
  if(NOT newest MATCHES "^ -- ${KORVANE_MAINTAINER}  ")
    message(FATAL_ERROR "the changelog's newest entry is not signed by ${KORVANE_MAINTAINER}: ${newest}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} --field ${deb} Depends
    OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(field_Depends_${name} "${depends}" PARENT_SCOPE)
endfunction()

korvane_check_package(korvane deb-files.txt)
korvane_check_package(korvane-sim deb-files-korvane-sim.txt)

# The description names every input format korvane reads.
file(GLOB deb ${work}/korvane_*.deb)
execute_process(COMMAND ${DPKG_DEB} --field ${deb} Description OUTPUT_VARIABLE description)
foreach(format IN ITEMS "Intel HEX" "S-record" "ELF" "raw binary")
  string(REPLACE "\n " " " flat "${description}")
  if(NOT flat MATCHES "${format}")
    message(FATAL_ERROR "korvane's description does not name ${format}:\n${description}")
  endif()
endforeach()

# A dynamically linked binary must bring its libraries' packages along.
find_program(READELF readelf)
if(READELF)
  foreach(program IN ITEMS korvane korvane-sim)
    set(binary ${BUILD_DIR}/${program})
    if(program STREQUAL korvane-sim)
      set(binary ${BUILD_DIR}/sim/${program})
    endif()
    execute_process(COMMAND ${READELF} --dynamic ${binary} OUTPUT_VARIABLE dynamic)
    if(dynamic MATCHES "\\(NEEDED\\)[^\n]*libc\\.so" AND NOT field_Depends_${program} MATCHES "libc6 \\(>= ")
      message(FATAL_ERROR "${program}'s Depends was not computed from the binary: ${field_Depends_${program}}")
    endif()
  endforeach()
endif()

file(REMOVE_RECURSE ${work})
message(STATUS "Depends: ${field_Depends_korvane}")
