# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model,
# so std::thread and std::mutex work). The C and C++ runtimes and winpthread
# are linked statically: the .scr and saverkit.exe need no DLL beside them.
# Tests run under wine64 through CTest's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(IMAGESAVER_MINGW_TRIPLE x86_64-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

find_program(IMAGESAVER_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(IMAGESAVER_WINE64 NAMES wine64)
if(IMAGESAVER_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${IMAGESAVER_WINE64})
endif()
