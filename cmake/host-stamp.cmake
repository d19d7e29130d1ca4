# zerith-stamp for a cross build: the stub it stamps cannot run here, but the
# stamp tool must, so it is built by the build machine's own compiler as a
# project of its own.
include(ExternalProject)
set(host_stamp_dir "${CMAKE_BINARY_DIR}/host-stamp")
ExternalProject_Add(zerith-stamp
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/tools/stamp"
  BINARY_DIR "${host_stamp_dir}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${host_stamp_dir}/zerith-stamp")
set(stamp_tool "${host_stamp_dir}/zerith-stamp")
