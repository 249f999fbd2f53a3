# Cross build for 32-bit Windows with MinGW-w64; the programs it produces run
# under Wine. The posix thread model is required: the win32 one has no
# std::thread or std::mutex, and GoogleTest needs both.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUORXML_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORXML_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORXML_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORXML_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW sysroot only; programs (widl,
# windres) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORXML_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs and GoogleTest discovery run through Wine, in a prefix that
# belongs to this build tree so that registrations made by tests never reach
# the user's own ~/.wine. CMake reads this file again for every try_compile
# project, where CMAKE_BINARY_DIR is a scratch directory; only the top-level
# build's value is used to run anything.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
