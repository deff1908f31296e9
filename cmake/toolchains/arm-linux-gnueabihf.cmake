# Cross build for 32-bit ARM Linux with hardware floating point (boards,
# older phones) with Debian's g++-arm-linux-gnueabihf. Used by the armhf
# preset; a static korvane built this way runs on the host under
# qemu-arm-static without a sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(KORVANE_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${KORVANE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANE_CROSS_TRIPLET}-g++)

# Libraries and headers of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets CMake and CTest run what they build for the target on this host.
find_program(KORVANE_CROSS_EMULATOR NAMES qemu-arm-static qemu-arm)
if(KORVANE_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_CROSS_EMULATOR} -L /usr/${KORVANE_CROSS_TRIPLET})
endif()
