# Cross build of the Linux stub for 32-bit ARMv7 with hardware floating point
# (armhf, as Raspberry Pi OS 32-bit runs) with Debian's
# g++-arm-linux-gnueabihf, linked against musl-dev:armhf (scripts/deps.sh arm
# installs both).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(ZERITH_MUSL_TRIPLET arm-linux-musleabihf)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The tests link the C library of the cross compiler, glibc, whose file
# offsets and times are 32 bits on this architecture unless asked; musl's
# are always 64.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
