# The DOS stub: the host's g++ in 16-bit mode (-m16) for a 386 in real
# mode, small model (one code and one data segment), linked by GNU ld with
# cmake/dos/stub.ld and given its MZ header by tools/mz (cmake/dos-stub.cmake).
# No C library: the few functions the code needs are in
# src/platform/libc-dos.cc.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(ZERITH_DOS ON CACHE BOOL "Build the DOS stub" FORCE)
set(CMAKE_CXX_COMPILER g++)
# Nothing links in the compiler's checks: there is no C library to link to.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386")
