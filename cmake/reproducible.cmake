# Release builds do not depend on where the tree lies: source and build paths
# are cut from file names and debug information, so that two builds of one
# commit, in any folders, give the same programs (the build date in
# korvane's banner follows SOURCE_DATE_EPOCH when it is set).
add_compile_options(
  $<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
  $<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
