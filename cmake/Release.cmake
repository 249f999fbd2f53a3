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
#   - Windows: no link time in the PE headers; the type library carries the
#     commit's time instead of widl's (cmake/typelib-time.pl).
# The default follows the version, also in a build tree configured before
# the version moved (a cached default would keep the old release's name).
set(QUORXML_SOURCE_PREFIX "" CACHE STRING
    "The name the source folder has in the release builds' binaries (empty: /usr/src/quorxml-VERSION)")
if(QUORXML_SOURCE_PREFIX STREQUAL "" OR QUORXML_SOURCE_PREFIX MATCHES "^/usr/src/quorxml-[0-9.]+$")
  set(QUORXML_SOURCE_PREFIX /usr/src/quorxml-${PROJECT_VERSION})
endif()

# The time the generated files that carry one are stamped with (the type
# library): SOURCE_DATE_EPOCH when set, else the time of the checkout's last
# commit.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUORXML_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE QUORXML_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR NOT QUORXML_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(QUORXML_SOURCE_DATE_EPOCH 0)
  endif()
endif()

set(release_c_cxx "$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>")
# GCC tries the later of two matching maps first, so the build folder's (it
# may lie inside the source folder) comes last.
add_compile_options(
  "$<${release_c_cxx}:-g>"
  "$<${release_c_cxx}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${QUORXML_SOURCE_PREFIX}>"
  "$<${release_c_cxx}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=${QUORXML_SOURCE_PREFIX}/build>")
# The link step takes the maps too: code compiled at link time (-flto) gets
# its debug information there.
add_link_options(
  "$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${QUORXML_SOURCE_PREFIX}>"
  "$<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=${QUORXML_SOURCE_PREFIX}/build>")
if(WIN32)
  add_link_options("$<$<CONFIG:Release>:LINKER:--no-insert-timestamp>")
endif()
unset(release_c_cxx)
