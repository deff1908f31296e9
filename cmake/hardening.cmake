# Hardening for every build but the sanitizer and fuzzing ones: fortified C
# library calls, stack protector and stack clash protection, position-
# independent executables (not for fully static links), and relocations made
# read-only and bound at start.
include(CheckCXXCompilerFlag)

# The C library's checked variants need the optimiser; a Debug build without
# it would only get a warning from the headers.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
add_compile_options(-fstack-protector-strong)
check_cxx_compiler_flag(-fstack-clash-protection KORVANE_HAVE_STACK_CLASH_PROTECTION)
if(KORVANE_HAVE_STACK_CLASH_PROTECTION)
  add_compile_options(-fstack-clash-protection)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)

if(NOT KORVANE_STATIC)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
