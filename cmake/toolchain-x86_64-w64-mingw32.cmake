# Cross build for 64-bit Windows with MinGW-w64 (see toolchain-mingw.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORXML_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
