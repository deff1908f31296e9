# Test programs are compiled for a quick build, not for speed: their own code
# only drives korvane, korvane-sim and the libraries, which keep the
# optimisation of the build type. In the developer and CI builds
# (RelWithDebInfo) this halves the time the tests take to compile.
function(korvane_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
endfunction()
