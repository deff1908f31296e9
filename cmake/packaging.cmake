# Installation and the Debian packages: korvane (the programmer, its manual
# page and bash completion, the udev rule for USB-serial bridges, and under
# share/korvane the labgrid driver, its example environment and the example
# image) and korvane-sim (the simulator, its manual page and completion),
# each with the licence as its copyright file, the changelog and its README,
# at the GNU install locations.
#
# Everything installed besides the two programs is made at configure time, so
# that `cpack` works in any build tree in which korvane and korvane-sim are
# built, however they were built (`cmake --build --target package` builds
# them first). A cross or static tree (the aarch64, armhf and static
# presets, which build korvane only) packages korvane alone.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/packaging/contacts.cmake)

set(KORVANE_MAN_INSTALL_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(KORVANE_COMPLETION_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(KORVANE_SHARE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/korvane)
set(KORVANE_UDEV_INSTALL_DIR lib/udev/rules.d)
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

# A native package's changelog is changelog.gz.
korvane_compress(${KORVANE_CHANGELOG} changelog.gz KORVANE_INSTALLED_CHANGELOG)

# korvane_install_program(PROGRAM README): the program of the component of
# the same name with its manual page, bash completion and documents.
function(korvane_install_program program readme)
  korvane_compress(${PROJECT_SOURCE_DIR}/docs/${program}.1 ${program}.1.gz page)
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${program})
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${program})
  install(FILES ${page} DESTINATION ${KORVANE_MAN_INSTALL_DIR} COMPONENT ${program})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/${program}
          DESTINATION ${KORVANE_COMPLETION_INSTALL_DIR} COMPONENT ${program})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${docdir} RENAME copyright
          COMPONENT ${program})
  install(FILES ${KORVANE_INSTALLED_CHANGELOG} DESTINATION ${docdir} COMPONENT ${program})
  install(FILES ${readme} DESTINATION ${docdir} RENAME README.md COMPONENT ${program})
  # A stripped install (CPack's, or `cmake --install --strip`) also drops the
  # compilers' version notes, which nothing at run time reads.
  if(CMAKE_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
          RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"cannot remove the notes from ${program}\")
        endif()
      endif()" COMPONENT ${program})
  endif()
endfunction()

korvane_install_program(korvane ${PROJECT_SOURCE_DIR}/README.md)
korvane_install_program(korvane-sim ${PROJECT_SOURCE_DIR}/sim/README.md)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/60-korvane.rules
        DESTINATION ${KORVANE_UDEV_INSTALL_DIR} COMPONENT korvane)
install(FILES ${PROJECT_SOURCE_DIR}/contrib/labgrid/korvanedriver.py
              ${PROJECT_SOURCE_DIR}/contrib/labgrid/example-env.yaml
        DESTINATION ${KORVANE_SHARE_INSTALL_DIR}/labgrid COMPONENT korvane)
install(FILES ${PROJECT_SOURCE_DIR}/examples/lpc1768-blinky.hex
        DESTINATION ${KORVANE_SHARE_INSTALL_DIR}/examples COMPONENT korvane)
# A fully static korvane is meant to be one (for boards without a matching
# C++ runtime); lintian is told so.
if(KORVANE_STATIC)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/static.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME korvane COMPONENT korvane)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(KORVANE_STATIC OR CMAKE_CROSSCOMPILING)
  set(CPACK_COMPONENTS_ALL korvane)
else()
  set(CPACK_COMPONENTS_ALL korvane korvane-sim)
endif()
# The cross toolchain files name Debian's architecture; a native build asks
# dpkg.
if(KORVANE_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KORVANE_DEB_ARCHITECTURE})
endif()
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The korvane developers")
set(CPACK_PACKAGE_CONTACT "${KORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KORVANE_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_KORVANE_PACKAGE_NAME korvane)
set(CPACK_DEBIAN_KORVANE-SIM_PACKAGE_NAME korvane-sim)
set(CPACK_DEBIAN_KORVANE_PACKAGE_SUGGESTS korvane-sim)
# The synopsis is the first line of Description; the extended description
# follows it (CPack indents its lines by one space).
set(CPACK_COMPONENT_KORVANE_DESCRIPTION
"in-system programmer for NXP LPC and ADuC70xx microcontrollers
korvane downloads firmware (Intel HEX, Motorola S-record, 32-bit ELF or raw
binary) into the on-chip flash of NXP LPC microcontrollers through their
boot ROM's serial ISP protocol, and into Analog Devices ADuC70xx parts
through their serial download loader. It can put the target into its boot
loader through host GPIO lines or the serial port's modem lines, program
several boards at once, and act as a serial terminal afterwards.
.
The package brings a udev rule that gives the dialout group the common
USB-serial bridges and keeps ModemManager away from them, and, in
/usr/share/korvane, a labgrid driver with an example environment and an
example image.")
set(CPACK_COMPONENT_KORVANE-SIM_DESCRIPTION
"simulated NXP LPC and ADuC70xx boot loaders for trying korvane
korvane-sim answers on a pseudo-terminal as the serial boot loaders of NXP
LPC microcontrollers and Analog Devices ADuC70xx parts do, with fault
injection, line-speed emulation and a verdict on the flash contents, for
trying korvane without hardware and for testing it in CI.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
