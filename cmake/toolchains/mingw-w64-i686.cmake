# Cross build for 32-bit Windows with Debian's mingw-w64 (posix thread model),
# runtime linked statically. 32-bit programs cannot run under Wine on this
# kernel, so this build is compiled (tests included) but not run here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(IMAGESAVER_MINGW_TRIPLE i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# SSE2 arithmetic instead of the x87 unit: doubles rounded to 64 bits at
# every step, as on x86-64 and Linux, so floating-point results match.
add_compile_options(-msse2 -mfpmath=sse)
