# GoogleTest: the host build links Debian's libgtest; a cross build, and a
# host build for another word size (the 32-bit one, -m32), compiles the
# sources Debian ships in /usr/src/googletest with the build's own compiler
# and flags.
option(QUORXML_GTEST_FROM_SOURCE "Compile GoogleTest from its sources with this build's compiler and flags"
       ${CMAKE_CROSSCOMPILING})
if(QUORXML_GTEST_FROM_SOURCE)
  set(QUORXML_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest's sources, compiled with the cross toolchain")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUORXML_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# The main function of the test programs: GoogleTest's own on the host, and
# on Windows one that lets no thread be killed at exit (tests/windows_main.cc).
if(WIN32)
  add_library(quorxml_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/windows_main.cc)
  target_link_libraries(quorxml_test_main PUBLIC GTest::gtest)
else()
  add_library(quorxml_test_main INTERFACE)
  target_link_libraries(quorxml_test_main INTERFACE GTest::gtest GTest::gtest_main)
endif()

# quorxml_add_test(NAME src... LIBS lib...): one GoogleTest program under ctest.
function(quorxml_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quorxml_test_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "QUORXML_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
