# Cross build for 64-bit ARM Linux (boards, phones) with Debian's
# g++-aarch64-linux-gnu. Used by the aarch64 preset; a static korvane built
# this way runs on the host under qemu-aarch64-static without a sysroot.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KORVANE_CROSS_TRIPLET aarch64-linux-gnu)
set(KORVANE_CROSS_QEMU qemu-aarch64)
set(KORVANE_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
