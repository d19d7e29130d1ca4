# The DOS stub, zerith-stub-dos.exe, built beside this build as a project of
# its own (cmake/dos-i386.cmake, cmake/dos-stub.cmake), copied into this
# build's directory, where zerith-pack --arch dos finds it, and installed
# with the other stubs. ZERITH_DOS_STUB_FILE names it for the tests; the
# target zerith-stub-dos builds it.
#
# ZERITH_DOS_STUB: ON (the default where the compiler takes -m16) builds it,
# OFF leaves it out.
include(CheckCXXSourceCompiles)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386 -ffreestanding -nostdinc")
check_cxx_source_compiles("int main() { return 0; }" ZERITH_COMPILER_TAKES_M16)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
option(ZERITH_DOS_STUB "Build the DOS stub beside the others (needs g++ with -m16)"
       ${ZERITH_COMPILER_TAKES_M16})
if(NOT ZERITH_DOS_STUB)
  return()
endif()
if(NOT ZERITH_COMPILER_TAKES_M16)
  message(FATAL_ERROR "ZERITH_DOS_STUB is ON, but ${CMAKE_CXX_COMPILER} does not take -m16")
endif()

include(ExternalProject)
set(ZERITH_DOS_STUB_FILE "${CMAKE_BINARY_DIR}/zerith-stub-dos.exe")
ExternalProject_Add(zerith-stub-dos
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${CMAKE_BINARY_DIR}/dos"
  CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/dos-i386.cmake"
             -DCMAKE_BUILD_TYPE=Release -DZERITH_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_BINARY_DIR}/dos/zerith-stub-dos.exe"
                  "${ZERITH_DOS_STUB_FILE}"
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${ZERITH_DOS_STUB_FILE}")
add_dependencies(zerith-pack zerith-stub-dos)
install(PROGRAMS "${ZERITH_DOS_STUB_FILE}" DESTINATION "${ZERITH_INSTALL_STUBDIR}")
list(APPEND ZERITH_EXTRA_STUBS zerith-stub-dos.exe)
