# Everything that differs between the 32-bit and the 64-bit Windows builds,
# derived here once from the toolchain: the sources, scripts and tests of
# both read these variables and nothing else.
#
#   QUORXML_WINDOWS_BITS     32 or 64, from the compiler's pointer size
#   QUORXML_MINGW_TRIPLET    i686-w64-mingw32 or x86_64-w64-mingw32
#   QUORXML_WIDL_TARGET      --win32 or --win64: widl builds a 32-bit type
#                            library unless told otherwise, and a 64-bit
#                            server read through one has its vtables halved
#   QUORXML_TYPELIB_SYSKIND  win32 or win64, the type library's registry key
#   QUORXML_UNWINDER_DLL     libgcc_s_dw2-1.dll or libgcc_s_seh-1.dll
#   QUORXML_RUNTIME_DLLS     full paths of the MinGW run-time DLLs
#   QUORXML_WINE_RUN         command prefix that runs a program of this
#                            build under Wine in the build tree's prefix
# and the cache variables below for the host's paths.

if(NOT QUORXML_MINGW_TRIPLET)
  message(FATAL_ERROR "Windows builds use cmake/toolchain-<triplet>.cmake")
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUORXML_WINDOWS_BITS 64)
  set(expected_triplet x86_64-w64-mingw32)
  set(QUORXML_UNWINDER_DLL libgcc_s_seh-1.dll)
  set(wine_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  set(wine_loader /usr/lib/wine/wine64)
else()
  set(QUORXML_WINDOWS_BITS 32)
  set(expected_triplet i686-w64-mingw32)
  set(QUORXML_UNWINDER_DLL libgcc_s_dw2-1.dll)
  set(wine_dir /usr/lib/i386-linux-gnu/wine/i386-windows)
  set(wine_loader /usr/bin/wine)
endif()
if(NOT QUORXML_MINGW_TRIPLET STREQUAL expected_triplet)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} builds ${QUORXML_WINDOWS_BITS}-bit code, "
                      "but the toolchain names ${QUORXML_MINGW_TRIPLET}")
endif()
set(QUORXML_WIDL_TARGET --win${QUORXML_WINDOWS_BITS})
set(QUORXML_TYPELIB_SYSKIND win${QUORXML_WINDOWS_BITS})

set(QUORXML_WINE_IDL_DIR /usr/include/wine/wine/windows CACHE PATH
    "Wine's .idl files (oaidl.idl, unknwn.idl, ...) for widl")
set(QUORXML_STDOLE_DIR ${wine_dir} CACHE PATH
    "Folder of the ${QUORXML_WINDOWS_BITS}-bit stdole2.tlb that the type library imports")
set(QUORXML_WINE ${wine_loader} CACHE FILEPATH
    "Wine loader for ${QUORXML_WINDOWS_BITS}-bit programs")
set(QUORXML_WINE32 /usr/bin/wine CACHE FILEPATH
    "Wine loader for 32-bit programs (in a 64-bit prefix: the syswow64 hosts)")
set(QUORXML_CLI11_DIR /usr/include/CLI CACHE PATH
    "CLI11's header folder (CLI.hpp ...) for the tool; only it is copied into the build")
find_program(QUORXML_WIDL NAMES ${QUORXML_MINGW_TRIPLET}-widl widl REQUIRED)
if(NOT EXISTS ${QUORXML_STDOLE_DIR}/stdole2.tlb)
  message(FATAL_ERROR "no stdole2.tlb in QUORXML_STDOLE_DIR (${QUORXML_STDOLE_DIR})")
endif()

# The shared MinGW run-time: the class library's DLL and its clients share
# it, and the COM server shares its unwinder. A build without one of them
# would produce programs that do not start, so a missing one stops here.
set(QUORXML_RUNTIME_DLLS)
set(runtime_dirs)
foreach(dll libstdc++-6.dll ${QUORXML_UNWINDER_DLL} libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not find the run-time DLL ${dll}")
  endif()
  file(REAL_PATH ${dll_path} dll_path)
  list(APPEND QUORXML_RUNTIME_DLLS ${dll_path})
  get_filename_component(dir ${dll_path} DIRECTORY)
  string(REPLACE "/" "\\" dir "Z:${dir}")
  list(APPEND runtime_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES runtime_dirs)
list(JOIN runtime_dirs ";" QUORXML_WINEPATH)

# The Wine runner of this build tree: cmake/wine-run.sh.in with this
# architecture's loader, prefix type and run-time folders filled in.
set(QUORXML_WINEARCH win${QUORXML_WINDOWS_BITS})
# The tests that run without Wine's heap checks (see wine-run.sh.in): those
# of trees of a million elements, and of a million linked objects, slowed to
# minutes by the checks.
set(QUORXML_WINE_UNCHECKED_TESTS
    "Teardown\\.(MillionDeepChain|DeepTreeGoesWhileEveryAllocationFails)|Hostile\\.(Deep.*|FailureAtTheBottomOfADeepText.*)|DescribeStrict\\.AMillionLevels.*")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(QUORXML_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(QUORXML_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh ${QUORXML_WINE_PREFIX})
# Test programs and GoogleTest discovery run through it, in a prefix that
# belongs to this build tree, so registrations made by tests never reach the
# user's own ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORXML_WINE_RUN})
