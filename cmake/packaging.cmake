# Installation and the Debian package: both programs, their manual pages and
# bash completions, the licence as the copyright file, the changelog, and the
# READMEs, at the GNU install locations.
#
# Everything installed besides the two programs is made at configure time, so
# that `cpack` works in any build tree in which korvane and korvane-sim are
# built, however they were built (`cmake --build --target package` builds
# them first).
include(GNUInstallDirs)

set(KORVANE_MAN_PAGES ${PROJECT_SOURCE_DIR}/docs/korvane.1 ${PROJECT_SOURCE_DIR}/docs/korvane-sim.1)
set(KORVANE_BASH_COMPLETIONS
  ${PROJECT_SOURCE_DIR}/packaging/bash-completion/korvane
  ${PROJECT_SOURCE_DIR}/packaging/bash-completion/korvane-sim)
set(KORVANE_MAN_INSTALL_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(KORVANE_COMPLETION_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(KORVANE_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)

# Debian installs manual pages and changelogs compressed (gzip -9, no name or
# time stamp in the header, so the result depends on the contents alone).
set(KORVANE_COMPRESSED_DIR ${CMAKE_CURRENT_BINARY_DIR}/compressed)
file(MAKE_DIRECTORY ${KORVANE_COMPRESSED_DIR})
find_program(KORVANE_GZIP gzip REQUIRED)
function(korvane_compress source compressed_name result)
  set(compressed ${KORVANE_COMPRESSED_DIR}/${compressed_name})
  execute_process(COMMAND ${KORVANE_GZIP} -9 -n -c ${source}
    OUTPUT_FILE ${compressed} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${source}")
  endif()
  # An edit of the source configures again and so compresses it again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(${result} ${compressed} PARENT_SCOPE)
endfunction()

set(KORVANE_INSTALLED_MAN_PAGES)
foreach(page IN LISTS KORVANE_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  korvane_compress(${page} ${name}.gz compressed)
  list(APPEND KORVANE_INSTALLED_MAN_PAGES ${compressed})
endforeach()
# A native package's changelog is changelog.gz.
korvane_compress(${KORVANE_CHANGELOG} changelog.gz KORVANE_INSTALLED_CHANGELOG)

install(TARGETS korvane korvane-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KORVANE_INSTALLED_MAN_PAGES} DESTINATION ${KORVANE_MAN_INSTALL_DIR})
install(FILES ${KORVANE_BASH_COMPLETIONS} DESTINATION ${KORVANE_COMPLETION_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${KORVANE_INSTALLED_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME README.korvane-sim.md)

# A stripped install (CPack's, or `cmake --install --strip`) also drops the
# compilers' version notes, which nothing at run time reads.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program korvane korvane-sim)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
          RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"cannot remove the notes from \${program}\")
        endif()
      endforeach()
    endif()")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The korvane developers")
set(CPACK_PACKAGE_CONTACT "The korvane developers <korvane-devel@lists.example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The korvane developers <korvane-devel@lists.example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The synopsis is the first line of Description; the extended description
# follows it (CPack indents its lines by one space).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "in-system programmer for NXP LPC and ADuC70xx microcontrollers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"korvane downloads firmware (Intel HEX or raw binary) into the on-chip flash
of NXP LPC microcontrollers through their boot ROM's serial ISP protocol, and
into Analog Devices ADuC70xx parts through their serial download loader. It
can put the target into its boot loader through host GPIO lines or the
serial port's modem lines, and act as a serial terminal afterwards.

korvane-sim simulates those boot loaders on a pseudo-terminal, with fault
injection and a verdict on the flash contents, for trying korvane without
hardware and for testing it in CI.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
