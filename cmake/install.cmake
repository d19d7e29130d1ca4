# `cmake --install`: zerith-pack in bin/, the stub where zerith-pack looks for
# it (ZERITH_INSTALL_STUBDIR, by default lib/zerith/, found from bin/ as
# ../lib/zerith), and the manual pages, compressed, in share/man/man1/.
include(GNUInstallDirs)
set(ZERITH_INSTALL_STUBDIR "lib/zerith" CACHE STRING
    "Directory of the installed stub, below the prefix")
file(RELATIVE_PATH stub_from_pack "/${CMAKE_INSTALL_BINDIR}" "/${ZERITH_INSTALL_STUBDIR}")
# zerith-pack --arch calls the stub of this build plain zerith-stub.
set(host_arch_x86 x86-64)
set(host_arch_aarch64 arm64)
set(host_arch_arm armhf)
set(host_arch_generic "${CMAKE_SYSTEM_PROCESSOR}")
target_compile_definitions(zerith_pack PUBLIC ZERITH_STUB_DIR_FROM_PACK="${stub_from_pack}"
                           ZERITH_HOST_ARCH="${host_arch_${ZERITH_CPU}}")

install(TARGETS zerith-pack RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# As a plain file: `cmake --install --strip` must leave the stamped stub alone.
install(PROGRAMS "$<TARGET_FILE:zerith-stub>" DESTINATION "${ZERITH_INSTALL_STUBDIR}")

# The pages as committed, which name the version themselves so that
# `man -l docs/man/PAGE` shows it too (a test holds them to project()), then
# gzip -n (no name, no time stamp: the same bytes on every build).
set(ZERITH_MAN_PAGES zerith-pack.1 zerith-installer.1)
set(man_outputs "")
foreach(page ${ZERITH_MAN_PAGES})
  set(configured "${CMAKE_BINARY_DIR}/man/${page}")
  configure_file("${CMAKE_SOURCE_DIR}/docs/man/${page}" "${configured}" COPYONLY)
  add_custom_command(OUTPUT "${configured}.gz"
                     COMMAND gzip -9nkf "${configured}"
                     DEPENDS "${configured}" VERBATIM)
  list(APPEND man_outputs "${configured}.gz")
endforeach()
add_custom_target(zerith-man-pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
