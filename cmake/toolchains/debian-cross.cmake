# What every cross build with Debian's cross g++ has in common. The including
# toolchain file sets CMAKE_SYSTEM_PROCESSOR, KORVANE_CROSS_TRIPLET (the
# compiler's prefix, also the directory of the target's libraries under /usr),
# KORVANE_CROSS_QEMU (the user-mode emulator's name without "-static") and
# KORVANE_DEB_ARCHITECTURE (Debian's name of the architecture, for the
# package).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KORVANE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANE_CROSS_TRIPLET}-g++)

# Libraries and headers of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets CMake and CTest run what they build for the target on this host.
find_program(KORVANE_CROSS_EMULATOR NAMES ${KORVANE_CROSS_QEMU}-static ${KORVANE_CROSS_QEMU})
if(KORVANE_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_CROSS_EMULATOR} -L /usr/${KORVANE_CROSS_TRIPLET})
endif()
