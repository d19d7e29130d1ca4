# How zerith-stub is linked, chosen by ZERITH_STUB_LIBC (docs/building.md):
#
#   musl    (default on Linux) statically against musl, without the C++
#           runtime library: no exceptions, no RTTI, only header parts of
#           libstdc++. The stub stays under 72 KiB and needs no shared library.
#   system  the compiler's own C library and C++ runtime, statically unless
#           sanitizers are on; for machines without musl (Debian: musl-tools),
#           and always for Windows, where mingw-w64's runtime is the C library.
#
# Sanitized and fuzz builds always take system: their runtimes need it.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(stub_libc_default musl)
else()
  set(stub_libc_default system)
endif()
set(ZERITH_STUB_LIBC "${stub_libc_default}" CACHE STRING
    "C library of the stub: musl (small static stub) or system")
set_property(CACHE ZERITH_STUB_LIBC PROPERTY STRINGS musl system)

set(zerith_stub_libc "${ZERITH_STUB_LIBC}")
if(ZERITH_SANITIZE OR ZERITH_FUZZ)
  set(zerith_stub_libc system)
endif()

if(zerith_stub_libc STREQUAL "system")
  target_link_libraries(zerith-stub PRIVATE zerith_flow)
  if(NOT ZERITH_SANITIZE AND NOT ZERITH_FUZZ)
    # Self-contained: runs on any Linux of its architecture with no shared
    # library, on Windows with only the system's own DLLs.
    target_link_options(zerith-stub PRIVATE -static -s -Wl,--gc-sections)
  endif()
elseif(zerith_stub_libc STREQUAL "musl")
  include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
  # What every stored byte passes through, the decoder, the CRC and the
  # chunk bias (format.cc), is built for speed, everything else for size.
  set(stub_fast_sources src/payload/decompress.cc src/payload/crc32.cc
                        src/payload/crc32_folded-${ZERITH_CPU}.cc src/payload/format.cc)
  list(TRANSFORM stub_fast_sources PREPEND "${CMAKE_SOURCE_DIR}/")
  set(stub_sources "")
  foreach(library zerith_text zerith_platform zerith_payload zerith_screen zerith_extract
                  zerith_flow)
    get_target_property(sources ${library} SOURCES)
    list(APPEND stub_sources ${sources})
  endforeach()
  list(REMOVE_ITEM stub_sources ${stub_fast_sources})
  add_library(zerith_stub_fast OBJECT ${stub_fast_sources})
  zerith_musl_compile(zerith_stub_fast -O3)
  # Aligned loops and jumps buy nothing measurable here and cost padding.
  target_compile_options(zerith_stub_fast PRIVATE -falign-functions=1 -falign-jumps=1
                         -falign-loops=1 -falign-labels=1)
  target_sources(zerith-stub PRIVATE ${stub_sources} $<TARGET_OBJECTS:zerith_stub_fast>)
  zerith_musl_compile(zerith-stub -Oz)
  # A switch becomes a chain of compares, not a table of 8-byte addresses in
  # the constants: 1.0 KB less on x86-64, nothing a person waits on.
  target_compile_options(zerith-stub PRIVATE -fno-jump-tables)
  zerith_musl_link(zerith-stub)
else()
  message(FATAL_ERROR "ZERITH_STUB_LIBC is '${ZERITH_STUB_LIBC}'; it takes musl or system")
endif()
