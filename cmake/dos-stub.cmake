# The DOS stub, zerith-stub-dos.exe (cmake/dos-i386.cmake): every source of
# the stub's libraries compiled with -m16 against no C library, linked by
# cmake/dos/stub.ld into a flat image, which zerith-mz gives its MZ header
# and zerith-stamp its PayloadOffset. Both tools run on the build machine.
include(ExternalProject)
set(dos_tools_dir "${CMAKE_BINARY_DIR}/host-tools")
ExternalProject_Add(zerith-mz
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/tools/mz"
  BINARY_DIR "${dos_tools_dir}/mz"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${dos_tools_dir}/mz/zerith-mz")

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE dos_compiler_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
# libstdc++'s headers for their header-only parts, behind cmake/dos/, whose
# <cstring> and <cstdlib> stand in for the C library's.
set(dos_include_options -nostdinc "SHELL:-isystem \"${CMAKE_CURRENT_LIST_DIR}/dos\"")
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(dir MATCHES "/c\\+\\+")
    list(APPEND dos_include_options "SHELL:-isystem \"${dir}\"")
  endif()
endforeach()
list(APPEND dos_include_options "SHELL:-isystem \"${dos_compiler_include_dir}\"")

set(dos_sources "")
foreach(library zerith_text zerith_platform zerith_payload zerith_screen zerith_extract
                zerith_flow)
  get_target_property(sources ${library} SOURCES)
  list(APPEND dos_sources ${sources})
endforeach()
# What only a terminal's or a console window's presenter and keys need.
list(FILTER dos_sources EXCLUDE REGEX
     "/platform/(terminal_frame|key_decode|held_keys|charset)\\.cc$")
add_executable(zerith-stub-dos src/main.cpp ${dos_sources})
set_target_properties(zerith-stub-dos PROPERTIES OUTPUT_NAME zerith-stub-dos.exe
                      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
target_include_directories(zerith-stub-dos PRIVATE "${CMAKE_SOURCE_DIR}/src"
                           "${CMAKE_SOURCE_DIR}/src/hosts/dos" "${ZERITH_GENERATED_DIR}")
target_compile_options(zerith-stub-dos PRIVATE ${dos_include_options} -Os -ffreestanding
                       -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-pic
                       -fno-asynchronous-unwind-tables -fno-unwind-tables
                       -fno-stack-protector -ffunction-sections -fdata-sections
                       -mpreferred-stack-boundary=2 -fconserve-stack -mregparm=3)
# The string functions would otherwise be compiled into calls to themselves.
set_source_files_properties(src/platform/libc-dos.cc PROPERTIES COMPILE_OPTIONS
                            "-fno-builtin;-fno-tree-loop-distribute-patterns")
set(dos_map "${CMAKE_BINARY_DIR}/zerith-stub-dos.map")
target_link_options(zerith-stub-dos PRIVATE -m16 -nostdlib -static
                    "-Wl,-T,${CMAKE_CURRENT_LIST_DIR}/dos/stub.ld" -Wl,--gc-sections
                    "-Wl,-Map=${dos_map}" -Wl,--build-id=none)
set_property(TARGET zerith-stub-dos APPEND PROPERTY LINK_DEPENDS
             "${CMAKE_CURRENT_LIST_DIR}/dos/stub.ld")
add_dependencies(zerith-stub-dos zerith-mz zerith-stamp)
add_custom_command(TARGET zerith-stub-dos POST_BUILD
                   COMMAND "${dos_tools_dir}/mz/zerith-mz" "$<TARGET_FILE:zerith-stub-dos>"
                   COMMAND ${stamp_tool} "$<TARGET_FILE:zerith-stub-dos>"
                   COMMENT "Writing the DOS stub's MZ header and stamping its size")
