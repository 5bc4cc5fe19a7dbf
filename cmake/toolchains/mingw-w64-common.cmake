# Shared part of the mingw-w64 toolchains; the including file sets
# IMAGESAVER_MINGW_TRIPLE, CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_C_COMPILER ${IMAGESAVER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${IMAGESAVER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${IMAGESAVER_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${IMAGESAVER_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Prefer static archives (libz.a over libz.dll.a) so nothing has to ship
# beside the executables.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)
set(ZLIB_USE_STATIC_LIBS ON)

# Windows 7 is the oldest target.
# _USE_MATH_DEFINES: M_PI and friends, which glibc gives without asking.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX _USE_MATH_DEFINES)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
