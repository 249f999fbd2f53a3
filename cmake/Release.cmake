# What the shipped builds (Release: presets default, windows, windows64)
# compile with beyond CMake's own -O3 -DNDEBUG, the flags the benchmarks
# measure:
#
#   - full debug information, which scripts/package.sh splits off into the
#     symbols archives, leaving the shipped binaries stripped;
#   - no folder of the machine that built them: the source folder reads as
#     QUORXML_SOURCE_PREFIX and the build folder as its "build" subfolder in
#     file names, debug information and macros, so that one commit gives the
#     same bytes wherever it is checked out and built (and a debugger is
#     pointed at a checkout with `set substitute-path`, docs/shipping.md);
#   - Windows: no link time in the PE headers.
set(QUORXML_SOURCE_PREFIX /usr/src/quorxml-${PROJECT_VERSION} CACHE STRING
    "The name the source folder has in the release builds' binaries")

set(release_c_cxx "$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>")
# GCC tries the later of two matching maps first, so the build folder's (it
# may lie inside the source folder) comes last.
add_compile_options(
  "$<${release_c_cxx}:-g>"
  "$<${release_c_cxx}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${QUORXML_SOURCE_PREFIX}>"
  "$<${release_c_cxx}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=${QUORXML_SOURCE_PREFIX}/build>")
if(WIN32)
  add_link_options("$<$<CONFIG:Release>:LINKER:--no-insert-timestamp>")
endif()
unset(release_c_cxx)
