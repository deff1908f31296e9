# Cross build for 32-bit ARM Linux with hardware floating point (boards,
# older phones) with Debian's g++-arm-linux-gnueabihf. Used by the armhf
# preset; a static korvane built this way runs on the host under
# qemu-arm-static without a sysroot.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KORVANE_CROSS_TRIPLET arm-linux-gnueabihf)
set(KORVANE_CROSS_QEMU qemu-arm)
set(KORVANE_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
