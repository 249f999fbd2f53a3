# Installs the built class library into a fresh prefix, then builds and runs
# the outside client against it twice: through the CMake package and through
# pkg-config; builds a C++20 client through pkg-config, loads the library
# late through a plugin that a host opens with dlopen, and runs the
# installed tool from the prefix.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
require_variables(BUILD_DIR SOURCE_DIR WORK_DIR CXX)
set(SHOW_OUTPUT ON)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(header quorxml.h element.h factory.h interfaces.h memory.h persist.h result.h export.h)
  if(NOT EXISTS ${prefix}/include/quorxml/${header})
    message(FATAL_ERROR "installed tree lacks include/quorxml/${header}")
  endif()
endforeach()

# Through the CMake package.
# The client is built with the library's own compiler flags: a library built
# under the sanitizers needs their run-time in its clients too.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/project -B ${WORK_DIR}/build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/client)

# The package's version names the library's ABI: its own major is found,
# another is refused.
file(STRINGS ${prefix}/include/quorxml/version.h major REGEX "^#define QUORXML_VERSION_MAJOR ")
string(REGEX REPLACE ".* " "" major "${major}")
math(EXPR older "${major} - 1")
math(EXPR newer "${major} + 1")
foreach(wanted ${major} ${major}.0 ${older} ${newer})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/project -B ${WORK_DIR}/wanted-${wanted} -G Ninja
                  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
                  -DQUORXML_WANTED=${wanted}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(wanted MATCHES "^${major}(\\.0)?$")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "find_package(QuorXML ${wanted}) failed against release ${major}:\n${err}")
    endif()
  elseif(rc EQUAL 0 OR NOT err MATCHES "compatible with requested version")
    message(FATAL_ERROR "find_package(QuorXML ${wanted}) took release ${major} (${rc}):\n${err}")
  endif()
endforeach()

# Through pkg-config.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "${pc_dirs}")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs quorxml OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not find quorxml")
endif()
separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${flags}")
list(GET pc_dirs 0 pc_dir)
get_filename_component(libdir ${pc_dir} DIRECTORY)
# Paths relative to the .pc file's folder, with no doubled slash; with
# --define-prefix, plain absolute ones.
execute_process(COMMAND ${PKG_CONFIG} --variable=libdir quorxml OUTPUT_VARIABLE pc_libdir
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(pc_libdir MATCHES "//")
  message(FATAL_ERROR "pkg-config's libdir holds a doubled slash: ${pc_libdir}")
endif()
execute_process(COMMAND ${PKG_CONFIG} --define-prefix --cflags --libs quorxml OUTPUT_VARIABLE defined
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT defined STREQUAL "-I${prefix}/include -L${libdir} -lquorxml")
  message(FATAL_ERROR "pkg-config --define-prefix gives '${defined}', not -I${prefix}/include -L${libdir} -lquorxml")
endif()
execute_process(COMMAND ${PKG_CONFIG} --modversion quorxml OUTPUT_VARIABLE pc_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
# The headers need C++17, which not every compiler's default is (clang 14's
# is C++14): a client names it, as the README says.
run(${CXX} -std=c++17 ${SOURCE_DIR}/client.cc ${flags} "-DQUORXML_PACKAGE_VERSION=\"${pc_version}\""
    -Wl,-rpath,${libdir} -o ${WORK_DIR}/client-pc)
run(${WORK_DIR}/client-pc)

# A C++20 client, its own -std first as usual: what pkg-config adds after it
# must leave it at C++20.
run(${CXX} -std=c++20 ${SOURCE_DIR}/cxx20.cc ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/client-cxx20)
run(${WORK_DIR}/client-cxx20)
if(NOT out MATCHES "^202002")
  message(FATAL_ERROR "the C++20 client reports __cplusplus ${out}")
endif()

# Loaded late: a plugin linked against the installed library, which a host
# that does not link it loads with dlopen. The library's thread-local state
# uses the initial-exec model, which needs room in the static block glibc
# keeps for libraries loaded later; the host runs again with the optional
# part of that room taken away (glibc.rtld.optional_static_tls=0, one
# namespace), so the library must fit in what glibc always keeps.
run(${CXX} -std=c++17 -shared -fPIC ${SOURCE_DIR}/plugin.cc ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/plugin.so)
separate_arguments(host_flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CXX} ${host_flags} ${SOURCE_DIR}/dlopen_host.cc -pthread -ldl -o ${WORK_DIR}/dlopen_host)
run(${WORK_DIR}/dlopen_host ${WORK_DIR}/plugin.so)
# The 32-bit AddressSanitizer run-time cannot start a thread under those
# tunables (its check that a new thread's stack holds a local fails, in any
# program), so that build runs the host as it comes only.
if(NOT (CXX_FLAGS MATCHES "-m32" AND CXX_FLAGS MATCHES "-fsanitize=[^ ]*address"))
  run(${CMAKE_COMMAND} -E env GLIBC_TUNABLES=glibc.rtld.optional_static_tls=0:glibc.rtld.nns=1
      ${WORK_DIR}/dlopen_host ${WORK_DIR}/plugin.so)
endif()

# The installed tool starts from the prefix without any library path.
if(EXISTS ${prefix}/bin/quorxml)
  unset(ENV{LD_LIBRARY_PATH})
  run(${prefix}/bin/quorxml --version)
endif()
