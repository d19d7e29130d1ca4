# Building C++ against musl with the host's g++ (or clang++) and its
# libstdc++ headers, without a musl cross compiler:
#
# - Compiling: -nostdinc drops every default include directory; then come, in
#   this order, the compiler's C++ header directories (libstdc++'s wrappers
#   such as <cstdlib> reach the C headers with #include_next), cmake/musl/
#   (a features.h that answers libstdc++'s glibc version tests), musl's C
#   headers and the compiler's own headers (stddef.h, intrinsics).
#   -fno-exceptions, -fno-rtti and -fno-threadsafe-statics keep the objects
#   from needing anything of libstdc++'s compiled parts or libsupc++.
# - Linking: -nostdlib, then musl's start files, the objects, musl's libc.a
#   and libgcc.a, and the compiler's crtbeginT.o/crtend.o. libstdc++ is never
#   named, so a reference to it fails the link.
#
# ZERITH_MUSL_INCLUDE_DIR and ZERITH_MUSL_LIBRARY_DIR find musl (Debian's
# musl-dev, which musl-tools brings); set them for a musl installed elsewhere.

# Debian's multiarch name of musl for the target; a cross toolchain file
# names its own (cmake/linux-armhf.cmake: arm-linux-musleabihf).
if(ZERITH_MUSL_TRIPLET)
  set(musl_triplet "${ZERITH_MUSL_TRIPLET}")
else()
  set(musl_triplet "${CMAKE_SYSTEM_PROCESSOR}-linux-musl")
endif()
find_path(ZERITH_MUSL_INCLUDE_DIR NAMES stdio.h
          PATHS /usr/include/${musl_triplet} /usr/lib/musl/include /usr/local/musl/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "musl's C headers")
find_path(ZERITH_MUSL_LIBRARY_DIR NAMES libc.a
          PATHS /usr/lib/${musl_triplet} /usr/lib/musl/lib /usr/local/musl/lib
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "musl's libc.a and start files")
if(NOT ZERITH_MUSL_INCLUDE_DIR OR NOT ZERITH_MUSL_LIBRARY_DIR
   OR NOT EXISTS "${ZERITH_MUSL_LIBRARY_DIR}/crt1.o")
  message(FATAL_ERROR "musl not found (Debian: apt-get install musl-tools, or scripts/deps.sh); "
                      "configure with -DZERITH_STUB_LIBC=system to link the stub against the "
                      "system C library instead")
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(FATAL_ERROR "the musl stub needs g++ or clang++; configure with "
                      "-DZERITH_STUB_LIBC=system")
endif()

# The compiler's header directories in its search order: those of the C++
# library, and its own (stddef.h, the intrinsics).
set(musl_cxx_include_dirs "")
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(dir MATCHES "/c\\+\\+")
    list(APPEND musl_cxx_include_dirs "${dir}")
  endif()
endforeach()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE musl_compiler_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                  OUTPUT_VARIABLE musl_compiler_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(APPEND musl_compiler_include_dir "/include")
endif()
if(NOT musl_cxx_include_dirs OR NOT EXISTS "${musl_compiler_include_dir}/stddef.h")
  message(FATAL_ERROR "cannot find the compiler's C++ and built-in header directories for the "
                      "musl stub; configure with -DZERITH_STUB_LIBC=system")
endif()

function(compiler_file variable name)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "the compiler has no ${name} for the musl stub; configure with "
                        "-DZERITH_STUB_LIBC=system")
  endif()
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()
compiler_file(musl_crtbegin crtbeginT.o)
compiler_file(musl_crtend crtend.o)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE musl_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)

set(musl_include_options -nostdinc)
foreach(dir ${musl_cxx_include_dirs} "${CMAKE_CURRENT_LIST_DIR}/musl" "${ZERITH_MUSL_INCLUDE_DIR}"
            "${musl_compiler_include_dir}")
  list(APPEND musl_include_options "SHELL:-isystem \"${dir}\"")
endforeach()

# 64-bit ARM's fixed four-byte instructions make the code a tenth larger than
# on x86-64; optimising across files at the link takes it back within the
# budget. Each function keeps the level it was compiled at.
# The link compiles the program as one unit: split into parts for parallel
# compilation, a call into another part must assume the callee uses every
# register it may, and the callers save more (0.3 KB on x86-64).
set(musl_lto "")
set(musl_lto_link "")
if(ZERITH_CPU STREQUAL "aarch64" OR ZERITH_CPU STREQUAL "x86")
  set(musl_lto -flto)
  set(musl_lto_link -flto-partition=one)
endif()

# The libc.a the stub links. musl starts each function on a 16-byte boundary;
# x86-64 code runs from any byte, and none of musl's is a loop the stub waits
# on, so the x86-64 stub links a copy whose code is not aligned: 0.8 KB of
# padding less. The other processors keep musl's (their instructions must be
# aligned).
set(ZERITH_STUB_MUSL_LIBC "${ZERITH_MUSL_LIBRARY_DIR}/libc.a")
if(ZERITH_CPU STREQUAL "x86")
  set(ZERITH_STUB_MUSL_LIBC "${CMAKE_BINARY_DIR}/musl/libc.a")
  add_custom_command(OUTPUT "${ZERITH_STUB_MUSL_LIBC}"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/musl"
                     COMMAND "${CMAKE_OBJCOPY}" --set-section-alignment ".text*=1"
                             "${ZERITH_MUSL_LIBRARY_DIR}/libc.a" "${ZERITH_STUB_MUSL_LIBC}"
                     DEPENDS "${ZERITH_MUSL_LIBRARY_DIR}/libc.a"
                     COMMENT "Copying musl's libc.a with its code unaligned" VERBATIM)
  add_custom_target(zerith-musl-libc DEPENDS "${ZERITH_STUB_MUSL_LIBC}")
endif()

# Compiles target's sources against musl, at optimisation level `level`.
function(zerith_musl_compile target level)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src"
                             "${ZERITH_HOST_LIMITS_DIR}" "${ZERITH_GENERATED_DIR}")
  target_compile_options(${target} PRIVATE ${musl_include_options} ${level} -fno-exceptions
                         -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
                         -fno-unwind-tables -fno-stack-protector -fno-pie -ffunction-sections
                         -fdata-sections ${musl_lto})
endfunction()

# Links the executable target statically against musl. The link map and the
# symbol list (target.map, target.symbols) stay beside it for the tests that
# check what went in; the file itself is stripped.
function(zerith_musl_link target)
  set(map "${CMAKE_BINARY_DIR}/${target}.map")
  target_link_options(${target} PRIVATE -static -no-pie -nostdlib "-Wl,-Map=${map}"
                      -Wl,--gc-sections -Wl,-z,noseparate-code
                      # A static stub has no relocations to protect; without
                      # RELRO its data needs no page of padding in the file.
                      -Wl,-z,norelro -Wl,--build-id=none
                      # The data segment may then start anywhere in its page:
                      # with a page-sized "common page" ld aligns it to a page
                      # boundary whenever that saves a page of memory, padding
                      # the file by up to 4 KiB.
                      -Wl,-z,common-page-size=64 ${musl_lto} ${musl_lto_link} -Oz
                      "${ZERITH_MUSL_LIBRARY_DIR}/crt1.o" "${ZERITH_MUSL_LIBRARY_DIR}/crti.o"
                      "${musl_crtbegin}")
  # libc.a is handed to the linker as it is (-Wl,), so that the map names it
  # by its full path even in the build tree, as the test of the link expects.
  target_link_libraries(${target} PRIVATE -Wl,--start-group "-Wl,${ZERITH_STUB_MUSL_LIBC}"
                        "${musl_libgcc}" -Wl,--end-group "${musl_crtend}"
                        "${ZERITH_MUSL_LIBRARY_DIR}/crtn.o")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${ZERITH_STUB_MUSL_LIBC}")
  if(TARGET zerith-musl-libc)
    add_dependencies(${target} zerith-musl-libc)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DSTRIP=${CMAKE_STRIP}
                             "-DFILE=$<TARGET_FILE:${target}>"
                             -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/strip-keeping-symbols.cmake"
                     COMMENT "Listing the stub's symbols and stripping it" VERBATIM)
endfunction()
