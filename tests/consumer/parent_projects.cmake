# Builds and runs the outside client inside parent projects that take
# QuorXML in as a sub-project, from a scratch folder: with add_subdirectory
# of the checkout, and with FetchContent from the checkout's Git repository
# (no network). Each parent builds the library only: no test, tool or
# example of QuorXML, no GoogleTest (the parent's configuration cannot find
# it), and the parent's cache keeps the build type it was given, none
# included.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
require_variables(SOURCE_DIR CHECKOUT WORK_DIR CXX)

# The commit FetchContent takes: the checkout as it stands, uncommitted
# changes of tracked files included (git stash create writes a commit of
# them and changes nothing else), else HEAD.
set(ways add_subdirectory)
find_program(GIT git)
if(GIT AND EXISTS ${CHECKOUT}/.git)
  execute_process(COMMAND ${GIT} -C ${CHECKOUT} stash create OUTPUT_VARIABLE commit
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR commit STREQUAL "")
    execute_process(COMMAND ${GIT} -C ${CHECKOUT} rev-parse HEAD OUTPUT_VARIABLE commit
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  list(APPEND ways FetchContent)
else()
  message(FATAL_ERROR "${CHECKOUT} is no Git checkout: FetchContent has nothing to fetch")
endif()

if(DEFINED ENV{QUORXML_JOBS})
  set(jobs $ENV{QUORXML_JOBS})
else()
  set(jobs 2)
endif()
file(REMOVE_RECURSE ${WORK_DIR})
# Each way once, one with no build type and one with a build type given:
# the parent's cache keeps either.
set(build_type_add_subdirectory "")
set(build_type_FetchContent Debug)
foreach(way IN LISTS ways)
  foreach(build_type "${build_type_${way}}")
    set(build ${WORK_DIR}/${way}-${build_type})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/parent -B ${build} -G Ninja
        -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}"
        "-DCMAKE_SHARED_LINKER_FLAGS=${CXX_FLAGS}"
        "-DCMAKE_BUILD_TYPE=${build_type}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
        -DQUORXML_WAY=${way} -DQUORXML_CHECKOUT=${CHECKOUT} -DQUORXML_GIT=${CHECKOUT} -DQUORXML_COMMIT=${commit}
        -DFETCHCONTENT_BASE_DIR=${build}/_deps)
    file(STRINGS ${build}/CMakeCache.txt cached REGEX "^CMAKE_BUILD_TYPE:")
    if(NOT cached STREQUAL "CMAKE_BUILD_TYPE:STRING=${build_type}")
      message(FATAL_ERROR "${way}: the parent's build type '${build_type}' became '${cached}'")
    endif()
    file(STRINGS ${build}/CMakeCache.txt gtest REGEX "^(GTest_DIR|gtest_force_shared_crt|INSTALL_GTEST|BUILD_GMOCK):")
    if(gtest)
      message(FATAL_ERROR "${way}: GoogleTest's variables in the parent's cache: ${gtest}")
    endif()
    run(${CMAKE_COMMAND} --build ${build} -j ${jobs})
    # The library and the client, nothing else of QuorXML's.
    file(GLOB_RECURSE programs LIST_DIRECTORIES false RELATIVE ${build}
         ${build}/*_test ${build}/quorxml ${build}/readme_examples ${build}/save_restore)
    if(programs)
      message(FATAL_ERROR "${way}: the parent built QuorXML's own programs: ${programs}")
    endif()
    file(GLOB_RECURSE libraries LIST_DIRECTORIES false ${build}/libquorxml.so)
    if(NOT libraries)
      message(FATAL_ERROR "${way}: no libquorxml.so in ${build}")
    endif()
    run(${build}/client)
    message(STATUS "${way} (build type '${build_type}'): built and ran the client")
  endforeach()
endforeach()
