# The Windows stub, cross-built with mingw-w64 beside a Linux build, for the
# tests that run it under wine in a pseudo-terminal (tests/windows/).
# ZERITH_WINDOWS_TESTS: AUTO builds and tests it when mingw-w64 and wine are
# installed, ON requires them, OFF leaves it out.
set(ZERITH_WINDOWS_TESTS AUTO CACHE STRING
    "Cross-build the Windows stub and test it under wine: AUTO, ON or OFF")
set_property(CACHE ZERITH_WINDOWS_TESTS PROPERTY STRINGS AUTO ON OFF)
if(NOT ZERITH_TESTS OR ZERITH_WINDOWS_TESTS STREQUAL "OFF")
  return()
endif()

find_program(ZERITH_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(ZERITH_WINE NAMES wine wine64 PATHS /usr/lib/wine)
find_program(ZERITH_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine)
# A signed installer is tested too: signed with a certificate made for it.
find_program(ZERITH_OSSLSIGNCODE osslsigncode)
find_program(ZERITH_OPENSSL openssl)
if(NOT ZERITH_MINGW_CXX OR NOT ZERITH_WINE OR NOT ZERITH_WINESERVER OR NOT ZERITH_OSSLSIGNCODE
   OR NOT ZERITH_OPENSSL)
  set(missing "mingw-w64, wine, osslsigncode or openssl is missing (scripts/deps.sh windows installs them)")
  if(ZERITH_WINDOWS_TESTS STREQUAL "ON")
    message(FATAL_ERROR "ZERITH_WINDOWS_TESTS is ON, but ${missing}")
  endif()
  message(STATUS "Windows stub and its tests left out: ${missing}")
  return()
endif()

include(ExternalProject)
set(ZERITH_WINDOWS_STUB "${CMAKE_BINARY_DIR}/windows/zerith-stub.exe")
ExternalProject_Add(zerith-windows-stub
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${CMAKE_BINARY_DIR}/windows"
  CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake"
             -DCMAKE_BUILD_TYPE=Release -DZERITH_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  # Beside zerith-pack too, where --arch windows finds it in this build.
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy "${ZERITH_WINDOWS_STUB}" "${CMAKE_BINARY_DIR}/zerith-stub.exe"
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${ZERITH_WINDOWS_STUB}" "${CMAKE_BINARY_DIR}/zerith-stub.exe")
add_dependencies(zerith-pack zerith-windows-stub)
install(PROGRAMS "${CMAKE_BINARY_DIR}/zerith-stub.exe" DESTINATION "${ZERITH_INSTALL_STUBDIR}")
list(APPEND ZERITH_EXTRA_STUBS zerith-stub.exe)
