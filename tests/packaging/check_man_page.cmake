# The manual page must format without a single warning, carry the sections
# users look for and parse for whatis/apropos. NEEDED (texts the formatted
# page holds), STATUSES (exit statuses it explains) and WHATIS (the start of
# its whatis line) default to korvane's page.
if(NOT DEFINED NEEDED)
  set(NEEDED "NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "EXIT STATUS" "FILES" "EXAMPLES"
             "debugout.bin" "korvane.log")
endif()
if(NOT DEFINED STATUSES)
  set(STATUSES 0 1 2 3 4 255)
endif()
if(NOT DEFINED WHATIS)
  set(WHATIS "korvane - program")
endif()
find_program(GROFF groff)
if(NOT GROFF)
  message("SKIPPED: groff is not installed, the manual page cannot be checked")
  return()
endif()

execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${MAN_SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -ww reports on ${MAN_SOURCE} (${result}):\n${warnings}")
endif()

execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${MAN_SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff could not format ${MAN_SOURCE}:\n${warnings}")
endif()
foreach(needed IN LISTS NEEDED)
  string(FIND "${text}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the formatted manual page lacks \"${needed}\"")
  endif()
endforeach()
# Every exit status the program uses is explained.
foreach(status IN LISTS STATUSES)
  if(NOT text MATCHES "\n       ${status}[ \n]")
    message(FATAL_ERROR "EXIT STATUS does not explain status ${status}")
  endif()
endforeach()

find_program(LEXGROG lexgrog)
if(LEXGROG)
  execute_process(COMMAND ${LEXGROG} ${MAN_SOURCE}
    RESULT_VARIABLE result OUTPUT_VARIABLE whatis ERROR_VARIABLE whatis)
  if(NOT result EQUAL 0 OR NOT whatis MATCHES "${WHATIS}")
    message(FATAL_ERROR "the NAME section does not parse for whatis:\n${whatis}")
  endif()
endif()
