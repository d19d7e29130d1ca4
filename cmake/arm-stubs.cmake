# The Linux stubs for ARM, cross-built beside the x86-64 one: zerith-stub-arm64
# (64-bit ARMv8) and zerith-stub-armhf (32-bit ARMv7 with hardware floating
# point), each its own cross build (cmake/linux-aarch64.cmake,
# cmake/linux-armhf.cmake) copied into this build's directory, where
# zerith-pack --arch finds them, and installed with the x86-64 stub.
# With qemu-user they are tested too: their payload unit tests built for the
# target (tests/cross/) on processors with and without CRC instructions, and
# whole installs in the pseudo-terminal (tests/arm/).
#
# ZERITH_ARM_STUBS: AUTO builds them when the cross compilers and musl for
# the target are installed (scripts/deps.sh arm), ON requires them and qemu,
# OFF leaves them out.
set(ZERITH_ARM_STUBS AUTO CACHE STRING
    "Cross-build the ARM stubs and test them under qemu-user: AUTO, ON or OFF")
set_property(CACHE ZERITH_ARM_STUBS PROPERTY STRINGS AUTO ON OFF)
set(ZERITH_ARM_TARGETS "")  # the architectures built
if(ZERITH_ARM_STUBS STREQUAL "OFF" OR NOT ZERITH_STUB_LIBC STREQUAL "musl")
  return()
endif()

include(ExternalProject)
# name, compiler, musl's multiarch directory, toolchain file, qemu-user program
set(arm_stub_arm64 aarch64-linux-gnu-g++ aarch64-linux-musl linux-aarch64.cmake qemu-aarch64-static)
set(arm_stub_armhf arm-linux-gnueabihf-g++ arm-linux-musleabihf linux-armhf.cmake qemu-arm-static)
foreach(arch arm64 armhf)
  list(GET arm_stub_${arch} 0 compiler)
  list(GET arm_stub_${arch} 1 musl)
  list(GET arm_stub_${arch} 2 toolchain)
  list(GET arm_stub_${arch} 3 qemu)
  find_program(ZERITH_${arch}_CXX ${compiler})
  find_program(ZERITH_${arch}_QEMU ${qemu})
  set(missing "")
  if(NOT ZERITH_${arch}_CXX OR NOT EXISTS "/usr/lib/${musl}/libc.a")
    set(missing "${compiler} or musl-dev:${arch}")
  elseif(ZERITH_TESTS AND NOT ZERITH_${arch}_QEMU)
    set(missing "${qemu}")
  endif()
  if(missing)
    if(ZERITH_ARM_STUBS STREQUAL "ON")
      message(FATAL_ERROR "ZERITH_ARM_STUBS is ON, but ${missing} is missing "
                          "(scripts/deps.sh arm installs them)")
    endif()
    message(STATUS "The ${arch} stub left out: ${missing} is missing (scripts/deps.sh arm)")
    continue()
  endif()
  set(binary_dir "${CMAKE_BINARY_DIR}/${arch}")
  set(ZERITH_${arch}_STUB "${CMAKE_BINARY_DIR}/zerith-stub-${arch}")
  set(ZERITH_${arch}_MUSL_LIBC "/usr/lib/${musl}/libc.a")
  ExternalProject_Add(zerith-${arch}-stub
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${binary_dir}"
    CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain}"
               -DCMAKE_BUILD_TYPE=Release -DZERITH_TESTS=${ZERITH_TESTS}
               -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy "${binary_dir}/zerith-stub" "${ZERITH_${arch}_STUB}"
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${ZERITH_${arch}_STUB}" "${binary_dir}/zerith-payload-tests")
  add_dependencies(zerith-pack zerith-${arch}-stub)
  install(PROGRAMS "${ZERITH_${arch}_STUB}" DESTINATION "${ZERITH_INSTALL_STUBDIR}")
  list(APPEND ZERITH_ARM_TARGETS ${arch})
  list(APPEND ZERITH_EXTRA_STUBS zerith-stub-${arch})
endforeach()
