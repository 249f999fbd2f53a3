# Cross build for Windows with MinGW-w64, shared by the 32-bit and the 64-bit
# toolchain files: each sets QUORXML_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR
# and includes this. Everything else that differs between the two
# architectures is derived from the compiler in cmake/Windows.cmake. The
# programs it produces run under Wine. The posix thread model is required:
# the win32 one has no std::thread or std::mutex, and GoogleTest needs both.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QUORXML_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORXML_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORXML_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the MinGW sysroot and from the
# prefixes the caller names in CMAKE_PREFIX_PATH (an unpacked QuorXML SDK:
# cmake -DCMAKE_PREFIX_PATH=<sdk> --toolchain <this file>), never from the
# host's own folders; programs (widl, windres) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORXML_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
