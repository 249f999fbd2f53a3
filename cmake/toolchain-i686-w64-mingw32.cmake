# Cross build for 32-bit Windows with MinGW-w64 (see toolchain-mingw.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORXML_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
