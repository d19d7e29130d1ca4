// libstdc++'s configuration asks the C library for its version; on DOS
// there is none, and only header parts of the C++ library are used.
#pragma once
#define __GLIBC_PREREQ(major, minor) 0
